/*
 * Shows the source files linked to the defect of a record window and runs source-control commands
 * on them. The host names the defect and the document hands out the controller that talks to the
 * provider; EnsureController fetches it anew before work starts. Rows come from the defect's
 * links, and m_uncontrolled holds the paths of those the provider does not control, which are
 * drawn grey. A file command opens the project, collects the selected paths, settles questions,
 * runs file by file and then refreshes status and buttons. Button states build on each other: Get
 * first, then Check in, then Undo.
 */
#include "client/scc/windows/scc_defect_tab.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/scc/controllers/sccapi_controller.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/rcs_api.h"
#include "client/scc/windows/scc_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/text_preview.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"
#include "model/defect.h"
#include "model/lookup.h"
#include "model/record_form.h"
#include "model/scc_file.h"
#include "model/session_rights.h"
#include "model/defect_workflow.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

// Shared by all pages of the process. Populate clears it after a failed connection, so that
// opening further defects does not repeat the same attempt and message; it stays off until
// SetSccConnectionAllowed(true) is called.
bool g_connectionAllowed = true;

// The values must follow the order of the header labels set in the constructor. Loops that colour
// a whole row count from 0 to 3 directly, so a fifth column needs those loops changed too.
constexpr int kColumnFiles = 0;
constexpr int kColumnRevisions = 1;
constexpr int kColumnTimestamp = 2;
constexpr int kColumnLockedBy = 3;
// The item data: the link, and the timestamp text with seconds.
constexpr int kRoleRecord = Qt::UserRole;
// Kept apart from the visible text because the cell shows the time without seconds. CellText reads
// this role, so a caller asking for the timestamp gets the longer form.
constexpr int kRoleFullTime = Qt::UserRole + 1;

// Indexes m_buttons and the three tables of eight entries below. A new value must be added at the
// same place in each table, and the loops that run to 8 must grow with it.
enum ButtonIndex { kAttach, kDetach, kGet, kCheckin, kCheckout, kUndo, kView, kHistory };
constexpr int kButtonIds[8] = {kCtlSccAttach, kCtlSccDetach, kCtlSccGet,  kCtlSccCheckin,
                               kCtlSccCheckout, kCtlSccUndo, kCtlSccView, kCtlSccHistory};
// Captions for the time before a provider is known. ApplyProviderCaptions later replaces those of
// Get, Check in, Check out and Undo; the other four keep these texts.
constexpr const char* kButtonTexts[8] = {"Attach File", "Detach File",    "Get",  "Check in",
                                         "Check out",   "Undo Check out", "View", "History"};
// The context menu's command ids, in the buttons' order.
constexpr int kMenuIds[8] = {33055, 33056, 33057, 33058, 33059, 33060, 33069, 33061};

// Takes the length from the string, so embedded zero bytes survive. The way back through TabAx
// passes only a C pointer and therefore ends at the first zero byte.
std::string TabText(const CAXString& s) { return std::string(s.GetCString(), static_cast<size_t>(s.GetLength())); }
CAXString TabAx(const std::string& s) { return CAXString(s.c_str()); }

// Replaces each "%s" in turn.
std::string Fill(std::string text, std::initializer_list<std::string> values) {
    // The search resumes behind the inserted value, so a "%s" inside a file name is not taken for
    // a placeholder. "File %s to %s" with "a%s" and "b" first puts "a%s" at 5 and moves on to 8,
    // then fills the second place: "File a%s to b".
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        // Surplus values are dropped. With too few values the remaining "%s" stays in the text, so
        // the count at each call has to match the message.
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// stat follows symbolic links, so a link to a regular file counts as a file. A directory, an empty
// path or a failed stat gives false.
bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file's own read-only state (its write bits), whoever the user is.
bool IsWritableFile(const std::string& path) {
    // Looks at the mode bits instead of asking for the process's access, because root may write
    // nearly everything. Mode 0444 gives false and 0644 gives true, also for root. A missing file
    // gives false, which ConfirmOverwrite takes as nothing to overwrite.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// One execute bit of owner, group or others is enough, so 0744 counts. It does not test the file
// type; a directory with search permission would also give true, and OnView therefore calls it
// after FileExists.
bool HasExecuteBit(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// "/src" and "a.c" give "/src/a.c", and a folder that already ends with a separator gets no second
// one. An empty folder yields the bare name, which the file calls then resolve against the current
// directory.
std::string JoinLocal(std::string folder, const std::string& name) {
    if (!folder.empty() && !SccEndsWithSeparator(folder)) folder += '/';
    return folder + name;
}

using WaitCursor = SccWaitCursor;

// The messages of a failed operation on a file (by result code).
std::string FormatOperationMessage(const std::string& path, const SCCIResult& result,
                                   const CSccLocalSettings* settings) {
    // The last resort of the commands: each handles the codes that need its own wording and sends
    // the rest here. Code 0 gives an empty text, which ShowText does not display.
    const std::string detail = TabText(result.m_detail);
    switch (result.m_code) {
        case 0: return {};
        case 41: return Fill("Error occurred; file %s may be corrupt.", {path});
        case 42: return Fill("Unable to read from %s.", {path});
        case 43: return Fill("Unable to write to %s.", {path});
        case 44:
            return detail.empty() ? Fill("Access has been denied to %s.", {path})
                                  : Fill("Access has been denied to %s: \n%s", {path, detail});
        case 62: return Fill("File %s is already open. Close all instances of this file and try again.", {path});
        default: return TabText(SCCIResult::FormatForProvider(result, settings));
    }
}

}  // namespace

// Sets the flag for the whole process, not for one page. Pages already open do not hear of it;
// their Attach button changes at the next UpdateAttachButton.
void ax::client::SetSccConnectionAllowed(bool allowed) { g_connectionAllowed = allowed; }
bool ax::client::IsSccConnectionAllowed() { return g_connectionAllowed; }

// ---------------------------------------------------------------- the page

CSCCIDefectTab::CSCCIDefectTab() {
    setObjectName(QString::number(kTemplateSccTab));
    auto* layout = new QHBoxLayout(this);
    m_list = Named(new QTreeWidget(this), kCtlSccList);
    m_list->setRootIsDecorated(false);
    // Several rows can be selected at once, so the file commands work on lists of paths, while
    // View and History are enabled for exactly one row.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("Source Files"), QStringLiteral("Fixed Revisions"),
                             QStringLiteral("Fixed Timestamp"), QStringLiteral("Locked By")});
    m_list->setColumnWidth(kColumnFiles, 351);
    m_list->setColumnWidth(kColumnRevisions, 96);
    m_list->setColumnWidth(kColumnTimestamp, 110);
    m_list->setColumnWidth(kColumnLockedBy, 96);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);
    auto* column = new QVBoxLayout();
    // The page is the parent, so Qt deletes the buttons with it. They start disabled because the
    // Update methods leave a button untouched when the user may not operate; without this they
    // would then stay clickable.
    for (int i = 0; i < 8; ++i) {
        m_buttons[i] = Named(new QPushButton(QString::fromLatin1(kButtonTexts[i]), this), kButtonIds[i]);
        m_buttons[i]->setEnabled(false);
        column->addWidget(m_buttons[i]);
    }
    column->addStretch(1);
    layout->addLayout(column);
    connect(m_buttons[kAttach], &QPushButton::clicked, this, [this] { OnAttach(); });
    connect(m_buttons[kDetach], &QPushButton::clicked, this, [this] { OnDetach(); });
    connect(m_buttons[kGet], &QPushButton::clicked, this, [this] { OnGet(); });
    connect(m_buttons[kCheckin], &QPushButton::clicked, this, [this] { OnCheckin(); });
    connect(m_buttons[kCheckout], &QPushButton::clicked, this, [this] { OnCheckout(); });
    connect(m_buttons[kUndo], &QPushButton::clicked, this, [this] { OnUndoCheckout(); });
    connect(m_buttons[kView], &QPushButton::clicked, this, [this] { OnView(); });
    connect(m_buttons[kHistory], &QPushButton::clicked, this, [this] { OnHistory(); });
    // Grey rows do not react to a double click, since the provider has no file behind them. OnView
    // checks the rights and the single selection again for itself.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        const std::vector<int> rows = SelectedRows();
        if (!rows.empty() && !IsGrey(rows.front())) OnView();
    });
    // The controller is fetched first because the document may have changed it or its statuses may
    // be stale, and the button rules below ask it about the selected files.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        WaitCursor wait;
        EnsureController();
        UpdateDetachButton();
        UpdateViewHistoryButtons();
        const std::vector<int> rows = SelectedRows();
        if (rows.empty()) {
            // Nothing is selected, so the file commands go off without asking the provider. Attach
            // is left out because it needs no selection.
            for (int b : {kGet, kCheckout, kCheckin, kUndo, kHistory, kView})
                if (MayOperate()) m_buttons[b]->setEnabled(false);
        } else if (rows.size() == 1) {
            UpdateRowButtons(rows.front());
        } else {
            // The order matters. Check in and Check out read whether Get is enabled, and Undo
            // reads Check in; another order would let them work from the states of the previous
            // selection.
            UpdateGetButton();
            UpdateCheckinButton();
            UpdateCheckoutButton();
            UpdateUndoButton();
        }
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = BuildContextMenu();
        if (menu != nullptr) menu->exec(m_list->viewport()->mapToGlobal(at));
    });
    // Fits the column to its widest text, header included. The width of a timestamp is measured on
    // CellText, hence with seconds, so that column becomes a little wider than what it shows.
    connect(m_list->header(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int c) {
        const QFontMetrics metrics(m_list->font());
        int widest = metrics.horizontalAdvance(m_list->headerItem()->text(c));
        for (int r = 0; r < RowCount(); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(FromAnsi(CellText(r, c))));
        // The 12 pixels leave room for the cell margins: a widest text of 100 pixels gives a
        // column of 112.
        m_list->setColumnWidth(c, widest + 12);
    });
}

// The page never touches the document on its way out: a record window may
// outlive it. Each filling starts from an empty status cache instead.
CSCCIDefectTab::~CSCCIDefectTab() = default;

// Looks a button up by its control id, not by its ButtonIndex. An id outside the eight gives a
// null pointer that the caller has to expect.
QPushButton* CSCCIDefectTab::Button(int id) const {
    for (int i = 0; i < 8; ++i)
        if (kButtonIds[i] == id) return m_buttons[i];
    return nullptr;
}

// Worked out from the present controller at each call and not stored, so captions, layout and
// rules follow a change of provider as soon as m_controller is replaced.
int32_t CSCCIDefectTab::ProviderType() const { return SccProviderTypeOf(m_controller); }

// The gate for changing button states: the page is editable, a document with security data is set,
// and the user holds the right. The Update methods simply return when this is false, so a caller
// that takes the right away must disable the buttons itself, as SetEditable does.
bool CSCCIDefectTab::MayOperate() const {
    return !m_readOnly && m_document != nullptr && m_document->GetSecurity() != nullptr &&
           m_document->GetSecurity()->HasRight(kRightSccOperations);
}

// Asked from the host each time, because the host can move to another defect while the page lives.
// Null means no host or no defect shown.
CDefect* CSCCIDefectTab::Defect() const { return m_host != nullptr ? m_host->GetShownDefect() : nullptr; }

QTreeWidgetItem* CSCCIDefectTab::Row(int row) const { return m_list->topLevelItem(row); }
int CSCCIDefectTab::RowCount() const { return m_list->topLevelItemCount(); }

// The item carries a plain pointer that it does not own. It is valid only as long as the defect's
// list, or m_unlinked for a link without a defect, keeps the record.
SCCFileRecord* CSCCIDefectTab::RecordOf(int row) const {
    QTreeWidgetItem* item = Row(row);
    return item != nullptr ? static_cast<SCCFileRecord*>(item->data(0, kRoleRecord).value<void*>()) : nullptr;
}

// Rows come in ascending order, which also fixes the order in which files are processed. The
// numbers hold only until a row is inserted or removed.
std::vector<int> CSCCIDefectTab::SelectedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < RowCount(); ++r)
        if (Row(r)->isSelected()) rows.push_back(r);
    return rows;
}

std::string CSCCIDefectTab::CellText(int row, int column) const {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return {};
    if (column == kColumnTimestamp) return ToAnsi(item->data(kColumnTimestamp, kRoleFullTime).toString());
    return ToAnsi(item->text(column));
}

// Decided by the row's path in m_uncontrolled, not by its colour. Code that adds, removes or
// recolours rows must therefore keep that vector in step.
bool CSCCIDefectTab::IsGrey(int row) const {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return false;
    const std::string path = ToAnsi(item->text(kColumnFiles));
    return std::find(m_uncontrolled.begin(), m_uncontrolled.end(), path) != m_uncontrolled.end();
}

void CSCCIDefectTab::ShowText(const std::string& text) {
    if (!text.empty()) ShowMessage(text, kMbOk);
}

// Prepares the page for a document and leaves it empty; the rows come later from Populate. The
// settings are loaded only when a host is already set, so the host has to be assigned before this
// call.
void CSCCIDefectTab::Init(CDBDoc* document) {
    WaitCursor wait;
    m_document = document;
    m_controller = document != nullptr ? document->GetSccController() : nullptr;
    if (m_controller != nullptr && m_host != nullptr) {
        m_controller->MarkStatusCurrent();
        if (CSccLocalSettings* settings = m_controller->GetConfigurationController()) {
            // The document is set before the load, and the provider type is read after it, because
            // both the type and the user name for the RCS wrapper come out of the loaded settings.
            settings->SetDocument(document);
            settings->LoadAll(true);
            if (settings->GetProviderType() == kSccComponentRcs && m_rcs == nullptr)
                m_rcs = std::make_unique<CAXRcsComApiWrapper>(settings->GetSccUserName());
        }
    }
    // The rows go before layout and captions are set, as they may belong to another document. With
    // a null document this still runs and leaves an empty list.
    DeleteAllRows();
    ApplyCvsLayout();
    ApplyProviderCaptions();
}

// Must run before m_controller is used in a command, as the pointer kept from earlier may no
// longer be the document's. A null result is allowed, and callers have to test for it.
void CSCCIDefectTab::EnsureController() {
    if (m_document == nullptr) return;
    m_controller = m_document->GetSccController();
    if (m_controller == nullptr) return;
    // Stale statuses mean that the grey marks may be wrong as well. They are marked current and
    // the rows recoloured once; later calls pass by until something makes the statuses stale
    // again.
    if (!m_controller->IsStatusCurrent()) {
        m_controller->MarkStatusCurrent();
        RebuildUncontrolled();
    }
    const CSccLocalSettings* settings = m_controller->GetConfigurationController();
    // The RCS wrapper exists for that provider only and is built once. Its presence is what lets
    // CheckinAllowedFor and CheckoutAllowedFor look at the status bits, and Refresh drops it to
    // have it rebuilt.
    if (settings != nullptr && settings->GetProviderType() == kSccComponentRcs && m_rcs == nullptr)
        m_rcs = std::make_unique<CAXRcsComApiWrapper>(settings->GetSccUserName());
}

void CSCCIDefectTab::ApplyProviderCaptions() {
    const int32_t type = ProviderType();
    const char* get = "Get";
    const char* checkin = "Check in";
    const char* checkout = "Check out";
    const char* undo = "Undo Check out";
    // Each branch names only the captions that differ, so unlisted providers keep the defaults.
    // All four buttons are then set, which also undoes the wording of a previous provider.
    if (type == kSccPerforce) {
        get = "Sync", checkin = "Submit", checkout = "Open for Edit", undo = "Revert";
    } else if (type == kSccCvs) {
        get = "Check out", checkin = "Commit";
    } else if (type == kSccStarTeam) {
        get = "Check out", checkout = "Chk out w/Lock", undo = "Unlock";
    } else if (type == kSccClearCase) {
        get = "Update";
    }
    m_buttons[kGet]->setText(QString::fromLatin1(get));
    m_buttons[kCheckin]->setText(QString::fromLatin1(checkin));
    m_buttons[kCheckout]->setText(QString::fromLatin1(checkout));
    m_buttons[kUndo]->setText(QString::fromLatin1(undo));
}

// Relies on the constructor's layout: item 0 is the list and item 1 the button column. Adding
// something between them would make the cast below wrong.
void CSCCIDefectTab::ApplyCvsLayout() {
    const bool cvs = ProviderType() == kSccCvs;
    // The buttons column: CVS lists View and History where Check out and Undo stood.
    auto* column = static_cast<QVBoxLayout*>(static_cast<QHBoxLayout*>(layout())->itemAt(1)->layout());
    // All eight buttons are taken out first and put back at places 0 to 7, which keeps the stretch
    // behind them at the end. For CVS, View and History land at places 4 and 5, before the two
    // hidden buttons.
    for (int i = 0; i < 8; ++i) column->removeWidget(m_buttons[i]);
    const int order[8] = {kAttach, kDetach, kGet, kCheckin, kCheckout, kUndo, kView, kHistory};
    const int cvsOrder[8] = {kAttach, kDetach, kGet, kCheckin, kView, kHistory, kCheckout, kUndo};
    for (int i = 0; i < 8; ++i) column->insertWidget(i, m_buttons[cvs ? cvsOrder[i] : order[i]]);
    // This only hides. Showing the two buttons again after a change away from CVS is left to
    // SetEditable, which Refresh calls after this method.
    if (cvs) {
        m_buttons[kCheckout]->hide();
        m_buttons[kUndo]->hide();
    }
}

void CSCCIDefectTab::SetEditable(bool editable) {
    // Set before anything else because MayOperate reads it, and all the Update calls below depend
    // on that answer.
    m_readOnly = !editable;
    if (m_controller != nullptr) {
        m_list->setEnabled(true);
        for (int b : {kGet, kCheckin, kView, kHistory}) m_buttons[b]->show();
        const bool cvs = ProviderType() == kSccCvs;
        m_buttons[kCheckout]->setVisible(!cvs);
        m_buttons[kUndo]->setVisible(!cvs);
        UpdateAttachButton();
        // Disabled without condition first, since the Update methods do nothing when the user may
        // not operate. A page turned read-only would otherwise keep these commands enabled.
        for (int b : {kDetach, kGet, kCheckin, kCheckout, kUndo, kHistory}) m_buttons[b]->setEnabled(false);
        if (MayOperate()) {
            // Rows already selected keep their commands.
            UpdateDetachButton();
            UpdateViewHistoryButtons();
            // Get comes before the three below it, which read its state directly or through Check
            // in; Undo stays last because it copies Check in.
            UpdateGetButton();
            UpdateCheckoutButton();
            UpdateCheckinButton();
            UpdateUndoButton();
        }
    } else {
        UpdateAttachButton();
        UpdateDetachButton();
        // Without a controller the provider commands make no sense and disappear. Attach and
        // Detach stay visible, and detaching a link works without a provider.
        for (int b : {kGet, kCheckin, kCheckout, kUndo, kView, kHistory}) m_buttons[b]->hide();
    }
    update();
}

// For use when the host shows another defect. The flag is cleared together with the rows, so a
// hidden page puts off the provider calls until somebody looks at it.
void CSCCIDefectTab::Reset() {
    DeleteAllRows();
    m_populated = false;
    // A page on show fills at once; a hidden one when it is shown.
    if (isVisible()) {
        Populate();
        m_populated = true;
    }
}

void CSCCIDefectTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page that is hidden and shown again keeps its rows; only Reset clears the flag. This
    // spares a round of provider queries at every change of tab.
    if (!m_populated) {
        Populate();
        m_populated = true;
    }
}

void CSCCIDefectTab::keyPressEvent(QKeyEvent* event) {
    // F5 is consumed here so that it does not also reach the parent window. All other keys take
    // the normal way.
    if (event->key() == Qt::Key_F5) {
        Refresh();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- rows

CAXString CSCCIDefectTab::GetOperationPath(int row) const {
    // Turns the path shown in a row into the one the controller expects. Commands and
    // RecordRevision must both go through here, because for Perforce and PVCS the two texts
    // differ. A missing row gives an empty string; without a controller the shown text is returned
    // as it is.
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return CAXString();
    const std::string text = ToAnsi(item->text(kColumnFiles));
    if (m_controller == nullptr) return TabAx(text);
    const int32_t type = ProviderType();
    if (type == kSccPerforce) {
        CAXString local;
        m_controller->GetLocalPathFromProviderPath(TabAx(text), local);
        return local;
    }
    // Only the folder is mapped; the file name is added afterwards and every slash becomes a
    // backslash. A folder mapped to "/work" and the name "a.c" give "\work\a.c".
    if (type == kSccPvcs) {
        CAXString local;
        m_controller->GetLocalPathFromProviderPath(TabAx(SccFolderPart(text)), local);
        std::string path = TabText(local) + "\\" + SccFileName(text);
        std::replace(path.begin(), path.end(), '/', '\\');
        return TabAx(path);
    }
    return TabAx(text);
}

// One path per selected row, in row order. The list counts from 1, which is why loops over it
// start at 1 and run to GetCount inclusive.
void CSCCIDefectTab::GetSelectedPaths(CAXStringList& paths) const {
    for (int row : SelectedRows()) paths.AddText(GetOperationPath(row).GetCString());
}

CAXString CSCCIDefectTab::GetDefaultLocalFolder(bool forCheckout) {
    CAXStringList paths;
    GetSelectedPaths(paths);
    if (paths.GetCount() == 0 || m_controller == nullptr) return CAXString();
    // Used by OnCheckin. A folder is offered only if all selected files share it: the first
    // difference empties the result, which also ends the loop, and the dialog then starts without
    // a folder.
    if (forCheckout) {
        CAXString first;
        m_controller->GetLocalCheckoutPath(*paths.GetAt(1), first);
        for (int32_t i = 2; i <= paths.GetCount() && !first.IsEmpty(); ++i) {
            CAXString next;
            m_controller->GetLocalCheckoutPath(*paths.GetAt(i), next);
            if (TabText(next) != TabText(first)) first.Empty();
        }
        return first;
    }
    // Here the provider folders are compared, ignoring case, and the common one is mapped to a
    // local folder. Once two differ the folder is cleared, and the empty text goes through the
    // mapping below.
    std::string folder = SccFolderPart(TabText(*paths.GetAt(1)));
    for (int32_t i = 2; i <= paths.GetCount(); ++i)
        if (QString::fromStdString(SccFolderPart(TabText(*paths.GetAt(i))))
                .compare(QString::fromStdString(folder), Qt::CaseInsensitive) != 0)
            folder.clear();
    const int32_t type = ProviderType();
    // The root of these two providers is named "$" alone after the file name is cut off; it gets
    // its separator back before it is mapped.
    if ((type == kSccSourceSafe || type == kSccSourceOffSite) && folder == "$") folder = "$\\";
    CAXString local;
    m_controller->GetLocalPathFromProviderPath(TabAx(folder), local);
    return local;
}

// Asks the controller in the form of path it needs: Perforce by local path, PVCS with a leading
// slash, so "proj/a.c" is asked as "/proj/a.c". Without a controller nothing counts as controlled
// and the rows turn grey.
bool CSCCIDefectTab::IsControlled(const CAXString& path) {
    if (m_controller == nullptr) return false;
    CAXString asked = path;
    const int32_t type = ProviderType();
    if (type == kSccPerforce) {
        m_controller->GetLocalPathFromProviderPath(path, asked);
    } else if (type == kSccPvcs && !TabText(path).starts_with('/')) {
        asked = TabAx("/" + TabText(path));
    }
    return m_controller->IsFileControlled(asked, nullptr);
}

// Writes both forms together so that they cannot drift apart. A date that is not set leaves both
// texts empty, which also clears an older time from the cell.
void CSCCIDefectTab::SetTimestamp(QTreeWidgetItem* item, const SCCFileRecord& record) {
    CAXString full;
    CAXString shown;
    if (record.m_date.IsSet()) {
        record.m_date.FormatLocalDateTime(full, true, true);
        record.m_date.FormatLocalDateTime(shown, false, false);
    }
    item->setData(kColumnTimestamp, kRoleFullTime, FromAnsi(TabText(full)));
    item->setText(kColumnTimestamp, FromAnsi(TabText(shown)));
}

// Controlled files go to the top and the others to the end, so grey rows gather below. Links A and
// B controlled and C not, inserted in that order, give B, A, C. The returned row is valid only
// until the next insertion; a null record gives -1.
int CSCCIDefectTab::InsertLink(SCCFileRecord* record) {
    if (record == nullptr) return -1;
    auto* item = new QTreeWidgetItem();
    item->setText(kColumnFiles, FromAnsi(TabText(record->m_fileName)));
    item->setData(0, kRoleRecord, QVariant::fromValue(static_cast<void*>(record)));
    int row = 0;
    if (IsControlled(record->m_fileName)) {
        m_list->insertTopLevelItem(0, item);
    } else {
        m_list->addTopLevelItem(item);
        row = RowCount() - 1;
        // Recorded along with the grey colour, since IsGrey asks this vector and the buttons
        // depend on it.
        m_uncontrolled.push_back(TabText(record->m_fileName));
        item->setForeground(kColumnFiles, m_list->palette().brush(QPalette::Disabled, QPalette::Text));
        for (int c = 1; c < 4; ++c)
            item->setForeground(c, m_list->palette().brush(QPalette::Disabled, QPalette::Text));
    }
    return row;
}

void CSCCIDefectTab::DeleteRow(int row) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return;
    // The path is copied before the item goes, because it is the key for the entry in
    // m_uncontrolled. One entry is erased for one row.
    const std::string path = ToAnsi(item->text(kColumnFiles));
    auto found = std::find(m_uncontrolled.begin(), m_uncontrolled.end(), path);
    if (found != m_uncontrolled.end()) m_uncontrolled.erase(found);
    // takeTopLevelItem hands the item to the caller, so it has to be deleted here. The record
    // behind it is not touched, and the rows below move up by one.
    delete m_list->takeTopLevelItem(row);
}

void CSCCIDefectTab::DeleteAllRows() {
    m_uncontrolled.clear();
    m_list->clear();
}

// Renews statuses and colours of the rows already there. Rows keep their places, so after a change
// of status a grey row can stand above a controlled one until the next Populate.
void CSCCIDefectTab::RebuildUncontrolled() {
    m_uncontrolled.clear();
    if (m_controller != nullptr) {
        SCCFileList links;
        for (int r = 0; r < RowCount(); ++r) {
            SCCFileRecord* record = RecordOf(r);
            if (record != nullptr) links.AppendItem(&record);
        }
        // All links are refreshed in one call before the loop below asks IsControlled row by row,
        // so the colours follow the new statuses.
        m_controller->RefreshLinkStatus(links, true);
        // The list lends the records: they stay the defect's.
        if (links.GetCount() > 0) links.RemoveItems(static_cast<uint32_t>(links.GetCount()), 1);
    }
    for (int r = 0; r < RowCount(); ++r) {
        QTreeWidgetItem* item = Row(r);
        const bool grey = !IsControlled(TabAx(ToAnsi(item->text(kColumnFiles))));
        if (grey) m_uncontrolled.push_back(ToAnsi(item->text(kColumnFiles)));
        for (int c = 0; c < 4; ++c)
            item->setForeground(c, m_list->palette().brush(grey ? QPalette::Disabled : QPalette::Active, QPalette::Text));
    }
}

void CSCCIDefectTab::Populate() {
    // Without a host there is no defect to ask for. The rows are left as they are in that case,
    // unlike the case of a host without a defect, which empties the list.
    if (m_host == nullptr) return;
    WaitCursor wait;
    EnsureController();
    if (m_controller != nullptr) {
        // Statuses another page cached are not this defect's.
        m_controller->ClearStatusCache();
        m_controller->MarkStatusCurrent();
    }
    // Done before the defect is tested, so that a window showing no defect does not keep the links
    // of the previous one.
    DeleteAllRows();
    CDefect* defect = Defect();
    if (defect == nullptr) return;
    if (m_controller != nullptr) {
        // The flag is tested first, so after one failure no page tries to connect here again. The
        // user sees the message once and the links are still listed.
        if (IsSccConnectionAllowed() && !m_controller->OpenProject(this, nullptr)) {
            ShowMessage("Ambrix is unable to connect to the configured SCC provider, so the Source Code tab will not "
                        "be updated.\nPlease either review your SCC Integration options or inform your administrator "
                        "of the problem.\nAmbrix will not attempt to connect to the SCC provider again until the SCC "
                        "Integration options are modified or the application is restarted.",
                        kMbOk);
            SetSccConnectionAllowed(false);
            UpdateAttachButton();
        }
        // Has to come before the rows are built, because InsertLink asks for each file's status to
        // choose its place and colour.
        m_controller->RefreshLinkStatus(defect->m_sccFiles, true);
    }
    for (int32_t i = 1; i <= defect->m_sccFiles.GetCount(); ++i) {
        SCCFileRecord* record = defect->m_sccFiles.GetFile(i);
        // A detached link stays in the defect's list and is only marked deleted, so it must be
        // skipped here or it would come back on the next filling.
        if (record == nullptr || record->IsDeleted()) continue;
        const int row = InsertLink(record);
        QTreeWidgetItem* item = Row(row);
        item->setText(kColumnRevisions, FromAnsi(TabText(record->m_version)));
        SetTimestamp(item, *record);
        CAXString holder;
        // The row number from InsertLink is used at once, before the next link can shift it. Grey
        // files are not asked for a holder and show an empty cell.
        if (m_controller != nullptr && !IsGrey(row)) m_controller->FileCheckedOutBy(GetOperationPath(row), holder, nullptr);
        item->setText(kColumnLockedBy, FromAnsi(TabText(holder)));
    }
    update();
}

// Grey rows are left alone, as the provider knows nothing about them. The cell is overwritten even
// with an empty holder, which is how a released lock disappears from the list.
void CSCCIDefectTab::UpdateLockedBy(int row) {
    if (m_host == nullptr || Row(row) == nullptr || IsGrey(row) || Defect() == nullptr || m_controller == nullptr) return;
    CAXString holder;
    m_controller->FileCheckedOutBy(GetOperationPath(row), holder, nullptr);
    Row(row)->setText(kColumnLockedBy, FromAnsi(TabText(holder)));
}

void CSCCIDefectTab::UpdateLockedBySelected() {
    for (int row : SelectedRows()) UpdateLockedBy(row);
}

// Brings the existing rows up to date with the provider; it does not read the defect's links
// again. The wrapper is dropped first so that EnsureController can build one with the current user
// name.
void CSCCIDefectTab::Refresh() {
    WaitCursor wait;
    // The integration settings may have given the document another provider.
    m_rcs.reset();
    EnsureController();
    ApplyCvsLayout();
    ApplyProviderCaptions();
    if (m_controller != nullptr) m_controller->OpenProject(this, nullptr);
    RebuildUncontrolled();
    // Called with the unchanged state for its side effects: it shows or hides the buttons to suit
    // the provider, which may be a new one.
    SetEditable(!m_readOnly);
    // SetEditable does not disable View by itself, so it is switched off here;
    // UpdateViewHistoryButtons turns it on again when one controlled row is selected and the user
    // may operate.
    m_buttons[kView]->setEnabled(false);
    for (int r = 0; r < RowCount(); ++r) UpdateLockedBy(r);
    UpdateAttachButton();
    UpdateDetachButton();
    UpdateGetButton();
    UpdateCheckoutButton();
    UpdateCheckinButton();
    UpdateUndoButton();
    UpdateViewHistoryButtons();
    update();
}

// ---------------------------------------------------------------- enabling rules

void CSCCIDefectTab::UpdateAttachButton() {
    if (!MayOperate()) return;
    // Attaching needs a provider to pick files from, so it also goes off when the connection has
    // been given up.
    m_buttons[kAttach]->setEnabled(m_controller != nullptr && IsSccConnectionAllowed());
}

void CSCCIDefectTab::UpdateDetachButton() {
    if (!MayOperate()) return;
    // Only a selection is needed. Links to uncontrolled files can be removed too, even when no
    // controller exists.
    m_buttons[kDetach]->setEnabled(!SelectedRows().empty());
}

void CSCCIDefectTab::UpdateGetButton() {
    if (!MayOperate()) return;
    const std::vector<int> rows = SelectedRows();
    bool enable = !rows.empty();
    // One grey row among the selected ones disables Get for all of them. Check in and Check out
    // build on this and need no grey test of their own.
    for (int row : rows) enable = enable && !IsGrey(row);
    m_buttons[kGet]->setEnabled(enable);
}

void CSCCIDefectTab::UpdateViewHistoryButtons() {
    if (!MayOperate() || m_controller == nullptr) return;
    const std::vector<int> rows = SelectedRows();
    // The size is tested before front() is used, which would be undefined on an empty vector.
    const bool enable = rows.size() == 1 && !IsGrey(rows.front());
    m_buttons[kView]->setEnabled(enable);
    m_buttons[kHistory]->setEnabled(enable);
}

bool CSCCIDefectTab::CheckinAllowedFor(const CAXString& path) {
    CSCCIControllerBase* controller = m_document != nullptr ? m_document->GetSccController() : nullptr;
    if (controller == nullptr) return false;
    // For StarTeam a file may be checked in if the user holds it, or if nobody holds it
    // exclusively. The other providers want it checked out by the user, apart from the RCS case
    // below.
    if (ProviderType() == kSccStarTeam)
        return controller->IsFileCheckedOutByMe(path, nullptr) || !controller->IsFileCheckedOutExclusively(path, nullptr);
    if (controller->IsFileCheckedOutByMe(path, nullptr)) return true;
    // A second chance for RCS only, as m_rcs is null otherwise. Check in tests bit 0x8 and Check
    // out bit 0x4 of the same status: 0x4 allows only Check out here, 0xC allows both.
    return m_rcs != nullptr && (m_rcs->GetFileStatus(path) & 0x8) != 0;
}

bool CSCCIDefectTab::CheckoutAllowedFor(const CAXString& path) {
    CSCCIControllerBase* controller = m_document != nullptr ? m_document->GetSccController() : nullptr;
    if (controller == nullptr) return false;
    // A file checked out by somebody else does not stand in the way unless that lock is exclusive.
    // One the user already holds is refused here and may still pass by the RCS bit.
    if (!controller->IsFileCheckedOutByMe(path, nullptr) && !controller->IsFileCheckedOutExclusively(path, nullptr))
        return true;
    return m_rcs != nullptr && (m_rcs->GetFileStatus(path) & 0x4) != 0;
}

void CSCCIDefectTab::UpdateCheckinButton() {
    if (!MayOperate() || m_controller == nullptr) return;
    // CVS has no lock to ask for, so Check in follows Get, which must have been updated before.
    if (ProviderType() == kSccCvs) {
        m_buttons[kCheckin]->setEnabled(m_buttons[kGet]->isEnabled());
        return;
    }
    const std::vector<int> rows = SelectedRows();
    // The cheap tests come first, so the project is opened only when the selection could be
    // checked in at all.
    bool enable = !rows.empty() && m_buttons[kGet]->isEnabled() && m_controller->OpenProject(this, nullptr);
    for (int row : rows)
        if (enable) enable = CheckinAllowedFor(GetOperationPath(row));
    m_buttons[kCheckin]->setEnabled(enable);
}

void CSCCIDefectTab::UpdateCheckoutButton() {
    // For CVS the button is hidden and its state is left alone.
    if (!MayOperate() || m_controller == nullptr || ProviderType() == kSccCvs) return;
    const std::vector<int> rows = SelectedRows();
    bool enable = !rows.empty() && m_buttons[kGet]->isEnabled() && m_controller->OpenProject(this, nullptr);
    for (int row : rows)
        if (enable) enable = CheckoutAllowedFor(GetOperationPath(row));
    m_buttons[kCheckout]->setEnabled(enable);
}

void CSCCIDefectTab::UpdateUndoButton() {
    if (!MayOperate() || m_controller == nullptr) return;
    const bool opened = m_controller->OpenProject(this, nullptr);
    // StarTeam lets a file be checked in without a lock, so Undo cannot copy Check in and asks for
    // the user's own checkout of each file instead.
    if (ProviderType() == kSccStarTeam && opened) {
        const std::vector<int> rows = SelectedRows();
        bool enable = !rows.empty();
        for (int row : rows)
            if (enable) enable = m_controller->IsFileCheckedOutByMe(GetOperationPath(row), nullptr);
        m_buttons[kUndo]->setEnabled(enable);
        return;
    }
    // For the other providers Undo is possible exactly when Check in is, so this must run after
    // UpdateCheckinButton.
    m_buttons[kUndo]->setEnabled(m_buttons[kCheckin]->isEnabled());
}

// The short way for a single selected row: the same rules as the methods above, but without
// opening the project again. A change to one of those rules has to be made here as well.
void CSCCIDefectTab::UpdateRowButtons(int row) {
    if (!MayOperate()) return;
    const bool grey = IsGrey(row);
    m_buttons[kGet]->setEnabled(!grey);
    if (m_controller == nullptr) return;
    const CAXString path = GetOperationPath(row);
    const int32_t type = ProviderType();
    if (type == kSccCvs) {
        m_buttons[kCheckin]->setEnabled(!grey);
        return;
    }
    // A grey row is decided before the provider is asked. Check in is set before Undo, which reads
    // it below.
    m_buttons[kCheckin]->setEnabled(!grey && CheckinAllowedFor(path));
    m_buttons[kCheckout]->setEnabled(!grey && CheckoutAllowedFor(path));
    if (type == kSccStarTeam)
        m_buttons[kUndo]->setEnabled(!grey && m_controller->IsFileCheckedOutByMe(path, nullptr));
    else
        m_buttons[kUndo]->setEnabled(m_buttons[kCheckin]->isEnabled());
}

std::unique_ptr<QMenu> CSCCIDefectTab::BuildContextMenu() {
    // The right alone decides whether there is a menu. A read-only page still gets one, with its
    // entries enabled or disabled like the buttons.
    if (m_document == nullptr || m_document->GetSecurity() == nullptr ||
        !m_document->GetSecurity()->HasRight(kRightSccOperations))
        return nullptr;
    EnsureController();
    // The caller owns the menu (it outlives no page it was built for).
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("335"));
    const int32_t type = ProviderType();
    // The value -1 stands for a separator. The order is fixed, so CVS only loses two entries and
    // does not get the changed button order.
    const int order[9] = {kAttach, kDetach, -1, kGet, kCheckin, kCheckout, kUndo, kView, kHistory};
    for (int b : order) {
        if (b < 0) {
            menu->addSeparator();
            continue;
        }
        const bool operation = b != kAttach && b != kDetach;
        if (operation && m_controller == nullptr) continue;
        if ((b == kCheckout || b == kUndo) && type == kSccCvs) continue;
        // Taken from the button so that the provider's wording carries over. The three exceptions
        // below are shorter in the menu; for ClearCase the button says "Update" and the menu
        // "Get".
        QString text = m_buttons[b]->text();
        if (b == kGet && type == kSccClearCase) text = QStringLiteral("Get");
        if (b == kAttach) text = QStringLiteral("Attach");
        if (b == kDetach) text = QStringLiteral("Detach");
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(kMenuIds[b]));
        action->setEnabled(m_buttons[b]->isEnabled());
        QPushButton* button = m_buttons[b];
        // The entry clicks the button instead of calling the command, so both share one path. Qt
        // ignores click() on a disabled button, which covers a state that changed while the menu
        // was open.
        connect(action, &QAction::triggered, button, [button] { button->click(); });
    }
    return menu;
}

// ---------------------------------------------------------------- attach, detach

void CSCCIDefectTab::OnAttach() {
    EnsureController();
    CAXStringList chosen;
    CSCCIAttachDialog dialog(m_controller, &chosen, nullptr);
    if (dialog.DoModal() == kIdOk) {
        WaitCursor wait;
        // The statuses of all chosen files are fetched in one call before AttachOne inserts rows,
        // since InsertLink needs them to tell controlled files from grey ones.
        if (m_controller != nullptr) m_controller->RefreshFileStatus(chosen, true);
        for (int32_t i = 1; i <= chosen.GetCount(); ++i) AttachOne(*chosen.GetAt(i));
    }
    update();
}

void CSCCIDefectTab::AttachOne(const CAXString& path) {
    const std::string wanted = TabText(path);
    // A file already listed is skipped silently, so attaching the same file twice leaves one link.
    // The comparison is by SccSamePath and not by plain text.
    for (int r = 0; r < RowCount(); ++r)
        if (SccSamePath(ToAnsi(Row(r)->text(kColumnFiles)), wanted)) return;
    auto record = std::make_unique<SCCFileRecord>();
    record->m_fileName = path;
    // The plain pointer is taken before ownership moves on. It stays valid in both branches
    // because only the owner changes, not the address of the record.
    SCCFileRecord* link = record.get();
    // The defect's list owns the link; without a defect the row keeps its own.
    if (CDefect* defect = Defect())
        defect->AddSCCFile(record.release());
    else
        m_unlinked.push_back(std::move(record));
    const int row = InsertLink(link);
    UpdateLockedBy(row);
}

void CSCCIDefectTab::OnDetach() {
    EnsureController();
    if (SelectedRows().empty()) {
        ShowMessage(Fill("There are no files selected to %s.", {"Detach"}), kMbOk);
        return;
    }
    CSCCIDetachDialog dialog(this);
    // The dialog may be switched off, so m_confirmed is tested below in both cases and is what
    // decides.
    if (dialog.ShouldShow()) dialog.DoModal();
    if (!dialog.m_confirmed) return;
    // The selection is read again after every removal because row numbers shift. With rows 2 and 5
    // selected, removing 2 turns the other into 4; the old number would hit a wrong row.
    for (std::vector<int> rows = SelectedRows(); !rows.empty(); rows = SelectedRows()) DetachRow(rows.front());
    UpdateDetachButton();
    UpdateViewHistoryButtons();
    update();
}

void CSCCIDefectTab::DetachRow(int row) {
    // The path is read before DeleteRow destroys the item. The defect then marks its link as
    // deleted, and an empty path is not passed on.
    const std::string path = ToAnsi(Row(row)->text(kColumnFiles));
    DeleteRow(row);
    CDefect* defect = Defect();
    if (!path.empty() && defect != nullptr) defect->MarkSCCFileDeleted(TabAx(path));
}

// ---------------------------------------------------------------- file operations

bool CSCCIDefectTab::OpenForCommand(SCCIResult& result) {
    // Shows its own message on failure, so a caller only has to return. The commands with a dialog
    // call it again afterwards, because the document may have switched controllers or the
    // connection may have gone while the dialog was open.
    EnsureController();
    if (m_controller == nullptr) {
        ShowMessage(kSccSetupBroken, kMbOk);
        return false;
    }
    if (!m_controller->OpenProject(this, &result)) {
        SCCIResult::ShowMessage(result, m_controller->GetConfigurationController());
        return false;
    }
    return true;
}

int CSCCIDefectTab::ConfirmOverwrite(const CAXString& path, const std::string& localFile, bool ask, bool force) {
    // A missing or read-only local file holds no edits to lose, so the answer is Yes without a
    // question. The other results are 0 for going on unasked, or what the user chose; ApplyAnswer
    // treats 0 like Yes.
    if (!IsWritableFile(localFile)) return kIdYes;
    SCCIResult result;
    const bool different = m_controller->IsFileDifferent(path, TabAx(localFile), &result);
    // The writable file equals the provider's, or the caller does not care about the difference.
    // With ask false it goes on without a word, otherwise the user is still asked.
    if (!different || force) {
        if (!ask) return 0;
        return ShowMessage(Fill("Local file %s is writable. Do you wish to overwrite this file?", {localFile}),
                           kMbYesNoCancel | kMbIconQuestion);
    }
    // Reached when the file differs and force is off. Codes 32 and 102 drop the file after a
    // message, 33 goes on unasked, and anything else asks whether local changes may be lost, even
    // when ask is false.
    switch (result.m_code) {
        case 32:
            ShowMessage(Fill("File \"%s\" could not be found in the scc provider!", {TabText(path)}), kMbOk);
            return kIdNo;
        case 102:
            ShowText(TabText(SCCIResult::FormatForProvider(result, nullptr)));
            return kIdNo;
        case 33: return 0;
        default:
            return ShowMessage(
                Fill(ProviderType() == kSccClearCase
                         ? "Local file %s may have been modified.  Do you wish to overwrite this file and lose any "
                           "local changes you may have made?\n"
                         : "Local file %s has been modified.  Do you wish to overwrite this file and lose all local "
                           "changes?\n",
                     {localFile}),
                kMbYesNoCancel | kMbIconQuestion);
    }
}

namespace {
// Applies an overwrite answer to the list: Cancel empties it, No drops the path.
bool ApplyAnswer(CAXStringList& paths, int32_t& index, int answer) {
    // The index moves on only when a path is kept. For a, b, c and No at index 1 the list becomes
    // b, c and index 1 now means b; moving on would skip it. Cancel empties the list, which ends
    // the caller's loop and leaves nothing to process.
    if (answer == kIdCancel) {
        paths.DeleteAll();
        return false;
    }
    if (answer == kIdNo) {
        paths.Remove(*paths.GetAt(index));
        return false;
    }
    ++index;
    return true;
}
}  // namespace

std::string CSCCIDefectTab::LocalFileFor(const CAXString& path, int32_t type, const CAXString& chosenFolder) {
    CAXString mapped;
    // Perforce maps the whole file path itself, so a folder chosen in the dialog has no influence
    // on the name returned here.
    if (type == kSccPerforce) {
        m_controller->GetLocalPathFromProviderPath(path, mapped);
        return TabText(mapped);
    }
    std::string folder = TabText(chosenFolder);
    // Without a chosen folder the file's own folder is mapped. The overwrite check looks at the
    // file found this way.
    if (folder.empty()) {
        m_controller->GetLocalPathFromProviderPath(TabAx(SccFolderPart(TabText(path))), mapped);
        folder = TabText(mapped);
    }
    return JoinLocal(folder, SccFileName(TabText(path)));
}

bool CSCCIDefectTab::RunGet(CAXString* outFolder) {
    SCCIResult result;
    if (!OpenForCommand(result)) return false;
    CSCCIGetDialog dialog(m_controller, m_controller->HasAdvancedOptions(0), this);
    dialog.m_path = GetDefaultLocalFolder(false);
    if (dialog.ShouldShow() && dialog.DoModal() != QDialog::Accepted) return false;
    WaitCursor wait;
    if (!OpenForCommand(result)) return false;
    const int32_t type = ProviderType();
    CAXStringList paths;
    GetSelectedPaths(paths);
    // All questions are settled before the first file is fetched, so a Cancel leaves every file
    // untouched. The step of the index is made in ApplyAnswer.
    for (int32_t i = 1; i <= paths.GetCount();) {
        const CAXString path = *paths.GetAt(i);
        const std::string local = LocalFileFor(path, type, dialog.m_path);
        // For CVS a writable file that is unchanged is replaced without asking; changed files lead
        // to a question there too.
        ApplyAnswer(paths, i, ConfirmOverwrite(path, local, type != kSccCvs, false));
    }
    bool ok = paths.GetCount() > 0;
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        const CAXString path = *paths.GetAt(i);
        CAXString target = dialog.m_path;
        // An empty folder means that each file goes to its own checkout path, so the target is
        // worked out separately for every file.
        if (target.IsEmpty()) m_controller->GetLocalCheckoutPath(path, target);
        if ((type == kSccSourceOffSite || type == kSccWexmoor) && target.IsEmpty()) {
            ShowMessage("You did not specify a directory and there is no working directory set.  \nTo Get files, you "
                        "must either select a local directory or set a working directory.",
                        kMbOk);
            ok = false;
            continue;
        }
        SCCIResult one;
        ok = m_controller->GetFile(this, path, target, dialog.m_makeWritable, &one);
        if (ok) continue;
        const std::string p = TabText(path);
        const std::string detail = TabText(one.m_detail);
        std::string text;
        if (one.m_code == 2) {
            text = detail.empty() ? Fill("Unable to get file %s. Make sure that the path is valid and that you have "
                                         "permissions to get the file.",
                                         {p})
                                  : Fill("Unable to get file %s: \n%s", {p, detail});
        } else if (one.m_code == 35) {
            std::string t = TabText(target);
            // Only for the message: the folder is mapped so that the text can name a place even if
            // no target was known.
            if (t.empty()) {
                CAXString mapped;
                m_controller->GetLocalPathFromProviderPath(TabAx(SccFolderPart(p)), mapped);
                t = TabText(mapped);
            }
            text = detail.empty() ? Fill("Unable to get file %s to \"%s\". Make sure that the path is valid.", {p, t})
                                  : Fill("Unable to get file %s to \"%s\". \n%s", {p, t, detail});
        } else if (one.m_code == 120) {
            text = Fill("Unable to Get %s file because of the following Perforce error:\n\n", {p}) +
                   TabText(one.m_message);
        } else {
            text = FormatOperationMessage(p, one, m_controller->GetConfigurationController());
        }
        ShowText(text);
    }
    // Passes the folder from the dialog, which can be empty when the default places were used.
    // OnView therefore tests it before using it.
    if (ok && outFolder != nullptr) *outFolder = dialog.m_path;
    update();
    return ok;
}

void CSCCIDefectTab::OnCheckout() {
    SCCIResult result;
    if (!OpenForCommand(result)) return;
    CSCCICheckoutDialog dialog(m_controller, m_controller->HasAdvancedOptions(1), this);
    dialog.m_commentLimit = m_controller->GetMaxCheckoutCommentLength();
    // The default folder is worked out only when the dialog appears. Without it m_path is left as
    // the dialog object made it, and an empty path means each file's own place.
    if (dialog.ShouldShow()) {
        dialog.m_path = GetDefaultLocalFolder(false);
        if (dialog.DoModal() != QDialog::Accepted) return;
    }
    WaitCursor wait;
    if (!OpenForCommand(result)) return;
    const int32_t type = ProviderType();
    CAXStringList paths;
    GetSelectedPaths(paths);
    for (int32_t i = 1; i <= paths.GetCount();) {
        const CAXString path = *paths.GetAt(i);
        const std::string local = LocalFileFor(path, type, dialog.m_path);
        int answer = kIdYes;
        // StarTeam is not asked about local files. For the others, kReplaceSkip passes ask as
        // false and force as true, so ConfirmOverwrite gives 0 for a writable file and no question
        // about it appears.
        if (type != kSccStarTeam)
            answer = ConfirmOverwrite(path, local, dialog.m_replaceWritableOption == kReplaceAsk,
                                      dialog.m_replaceWritableOption == kReplaceSkip);
        // Turns that 0 into No for writable files, which is how the skip option drops them.
        // Read-only and missing files keep their Yes and are checked out.
        if (answer != kIdCancel && answer != kIdNo && dialog.m_replaceWritableOption == kReplaceSkip &&
            IsWritableFile(local))
            answer = kIdNo;
        ApplyAnswer(paths, i, answer);
    }
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        const CAXString path = *paths.GetAt(i);
        CAXString target = dialog.m_path;
        if (target.IsEmpty()) m_controller->GetLocalCheckoutPath(path, target);
        if ((type == kSccSourceOffSite || type == kSccWexmoor) && target.IsEmpty()) {
            ShowMessage("You did not specify a directory and there is no working directory set.  \nTo Checkout files, "
                        "you must either select a local directory or set a working directory.",
                        kMbOk);
            continue;
        }
        SCCIResult one;
        if (m_controller->CheckoutFile(this, path, target, dialog.m_comment, dialog.m_replaceWritableOption,
                                       dialog.m_fileTimeOption, &one))
            continue;
        const std::string p = TabText(path);
        const std::string detail = TabText(one.m_detail);
        std::string t = TabText(target);
        // Codes 35 and 37 name the target in their message, so a folder is looked up for them if
        // none was given.
        if (t.empty() && (one.m_code == 35 || one.m_code == 37)) {
            CAXString mapped;
            m_controller->GetLocalPathFromProviderPath(TabAx(SccFolderPart(p)), mapped);
            t = TabText(mapped);
        }
        std::string text;
        switch (one.m_code) {
            case 2:
                text = detail.empty() ? Fill("Unable to check out file %s. Make sure that the path is valid, you have "
                                             "permissions to lock the file, and that it is available for check out.",
                                             {p})
                                      : Fill("Unable to check out file %s: \n%s", {p, detail});
                break;
            case 35:
                text = Fill("Unable to check out file \"%s\" to \"%s\", because the path is invalid. Make sure you "
                            "are using the correct path.",
                            {p, t});
                break;
            case 36: {
                CAXString holder;
                // The holder is asked at this moment and not taken from the list, whose Locked By
                // column may be out of date.
                m_controller->FileCheckedOutBy(path, holder, nullptr);
                text = Fill("File %s is already checked out by user(s) \"%s\". The file is either checked out "
                            "exclusively, or the provider is not configured to allow multiple checkouts.",
                            {p, TabText(holder)});
                break;
            }
            case 37: text = Fill("You already have file %s checked out to %s.", {p, t}); break;
            case 39: text = Fill("File %s cannot be checked out. It is binary and already checked out.", {p}); break;
            case 40: text = Fill("Timeout occurred while attempting to lock %s.", {p}); break;
            case 55: text = Fill("You cannot check out old versions of the file %s.", {p}); break;
            case 120:
                text = Fill("Unable to Check out file %s because of the following Perforce error:\n\n", {p}) +
                       TabText(one.m_message);
                break;
            default: text = FormatOperationMessage(p, one, m_controller->GetConfigurationController());
        }
        ShowText(text);
    }
    // The statuses are renewed before AfterFileCommand, which reads locks and rights from the
    // controller. Files that failed are included, as their state may have changed too.
    m_controller->RefreshFileStatus(paths, true);
    AfterFileCommand();
}

// The end of each locking command. Get is not updated, because the selection and the grey marks
// are unchanged; Undo comes last as it reads Check in.
void CSCCIDefectTab::AfterFileCommand() {
    UpdateLockedBySelected();
    UpdateCheckoutButton();
    UpdateCheckinButton();
    UpdateUndoButton();
    update();
}

void CSCCIDefectTab::RecordRevision(const CAXString& path, const CAXString& revision, const CNVDateTime& date) {
    for (int r = 0; r < RowCount(); ++r) {
        // The path comes from the check-in list and is in the provider's form, so it is compared
        // with GetOperationPath and not with the row's text.
        if (TabText(GetOperationPath(r)) != TabText(path)) continue;
        QTreeWidgetItem* item = Row(r);
        std::string revisions = ToAnsi(item->text(kColumnRevisions));
        // Revisions pile up in one cell: "1.2" and a new "1.3" give "1.2, 1.3". The date is
        // replaced, so it belongs to the last check-in.
        if (!revisions.empty()) revisions += ", ";
        revisions += TabText(revision);
        item->setText(kColumnRevisions, FromAnsi(revisions));
        CDefect* defect = Defect();
        SCCFileRecord* link =
            defect != nullptr ? defect->m_sccFiles.FindByPath(TabAx(ToAnsi(item->text(kColumnFiles)))) : nullptr;
        // A temporary record that only carries the date, because SetTimestamp takes a record and
        // the row may have no link in a defect.
        SCCFileRecord shown;
        shown.m_date = date;
        SetTimestamp(item, shown);
        // The link gets the same text and date as the row, so the values are still there when the
        // rows are built again from the defect.
        if (link != nullptr) {
            link->m_version = TabAx(revisions);
            link->m_date = date;
        }
        return;
    }
}

void CSCCIDefectTab::OnCheckin() {
    SCCIResult result;
    if (!OpenForCommand(result)) return;
    // Stays at -1 unless the settings offer a fix on check-in. The button for it is further
    // limited by the host, which decides whether the event may be entered now.
    int32_t fixEvent = -1;
    CAXString eventName("Fix");
    bool fixAllowed = false;
    CDefect* defect = Defect();
    const CSccLocalSettings* settings = m_controller->GetConfigurationController();
    if (m_document != nullptr && settings != nullptr && settings->GetFixOptionsOnCheckin() != 0) {
        fixEvent = settings->GetFixEvent();
        if (const auto* workflow = m_document->GetDefectWorkflow())
            if (const CEventDefinition* definition = workflow->FindEvent(fixEvent)) eventName = definition->m_Name;
        fixAllowed = m_host != nullptr && m_host->CanEnterEventById(fixEvent);
    }
    CAXString comment;
    // The comment starts from the template filled with the defect's data. If the expansion returns
    // anything but 0, the dialog opens with an empty comment.
    if (settings != nullptr && !settings->GetCheckinTemplate().IsEmpty() && defect != nullptr) {
        CRecordForm form;
        const CAXString templ = settings->GetCheckinTemplate();
        if (form.ExpandTemplate(defect, templ.GetCString(), templ.GetLength(),
                                m_document != nullptr ? m_document->GetLookup() : nullptr, false) == 0)
            comment = form.GetText();
    }
    CSCCICheckinDialog dialog(fixAllowed, comment, eventName, m_controller, m_controller->HasAdvancedOptions(2), this);
    dialog.m_path = GetDefaultLocalFolder(true);
    dialog.m_commentLimit = m_controller->GetMaxCheckinCommentLength();
    const int answer = dialog.DoModal();
    // The dialog ends with one of two codes of its own. Every other value, closing the window
    // included, counts as cancelled.
    if (answer != kSccCheckin && answer != kSccCheckinAndFix) return;
    const bool fix = answer == kSccCheckinAndFix;
    bool ok = true;
    CAXString lastComment = dialog.m_comment;
    {
        // The braces end the wait cursor before the host enters the fix event below, where the
        // user may have to work in a window.
        WaitCursor wait;
        if (!OpenForCommand(result)) return;
        const int32_t type = ProviderType();
        CAXStringList paths;
        GetSelectedPaths(paths);
        // Drops files that cannot be checked in before the first one is sent. Wexmoor skips these
        // tests altogether.
        if (type != kSccWexmoor) {
            for (int32_t i = 1; i <= paths.GetCount();) {
                const std::string path = TabText(*paths.GetAt(i));
                std::string local = path;
                // SourceSafe rows hold a provider path, so the local file has to be found through
                // the mapped folder. For the others the operation path itself is tested, except
                // SourceOffSite, which is not tested at all.
                if (type == kSccSourceSafe) {
                    CAXString mapped;
                    m_controller->GetLocalPathFromProviderPath(TabAx(SccFolderPart(path)), mapped);
                    local = JoinLocal(TabText(mapped), SccFileName(path));
                }
                if (type != kSccSourceOffSite && !FileExists(local)) {
                    ShowMessage(Fill("Cannot check in file %s because it does not exist on your local drive.", {path}),
                                kMbOk);
                    paths.Remove(*paths.GetAt(i));
                    continue;
                }
                auto* api = dynamic_cast<CSCCIMasterController_SCCAPI*>(m_controller);
                // The cast gives null for controllers of another kind, and the test is then left
                // out. As with missing files, the path is removed and the index stays, since the
                // next path moves into its place.
                if (type == kSccPerforce && api != nullptr && !api->IsInPerforceDefaultChangelist(TabAx(path))) {
                    ShowMessage(Fill("Unable to check in file %s, because it is not in the default Perforce "
                                     "changelist. Please move the file to the default changelist and try the check in "
                                     "again.",
                                     {path}),
                                kMbOk);
                    paths.Remove(*paths.GetAt(i));
                    continue;
                }
                ++i;
            }
        }
        // Counted after the files above were dropped, so the prompt for separate comments does not
        // appear when only one file is left.
        const int32_t remaining = paths.GetCount();
        for (int32_t i = 1; i <= remaining; ++i) {
            const CAXString path = *paths.GetAt(i);
            CAXString local = dialog.m_path;
            if (local.IsEmpty()) m_controller->GetLocalCheckoutPath(path, local);
            CAXString fileComment = dialog.m_comment;
            if (!dialog.m_applyCommentToAll && remaining > 1) {
                CSCCICheckinCommentPrompt prompt(path, dialog.m_comment, m_controller->GetMaxCheckinCommentLength(),
                                                 this);
                if (prompt.DoModal() != kIdOk) {
                    // Cancelling the prompt stops the run. Files already checked in stay so, and
                    // clearing ok keeps the fix event from being entered.
                    ok = false;
                    break;
                }
                fileComment = prompt.m_comment;
            }
            lastComment = fileComment;
            CAXStringList revisions;
            CNVDateTimeList dates;
            SCCIResult one;
            if (m_controller->CheckinFile(this, path, local, fileComment, dialog.m_keepCheckedOut,
                                          dialog.m_removeLocalFile, revisions, dates, &one)) {
                // Only the first revision and date are recorded. Some check-ins succeed without
                // reporting either, and then the row keeps its old values.
                if (revisions.GetCount() > 0 && dates.GetCount() > 0)
                    RecordRevision(path, *revisions.GetAt(1), *static_cast<CNVDateTime*>(dates.GetItemPtrAt(1)));
                continue;
            }
            // One failed file is enough to hold back the fix event, but the loop goes on with the
            // others.
            ok = false;
            const std::string p = TabText(path);
            const std::string detail = TabText(one.m_detail);
            std::string text;
            switch (one.m_code) {
                case 2:
                    text = detail.empty() ? Fill("Unable to check in file %s. Make sure that the path is valid, you "
                                                 "have permissions to check in the file, and that it is available for "
                                                 "check in.",
                                                 {p})
                                          : Fill("Unable to check in file %s: \n%s", {p, detail});
                    break;
                case 31: text = Fill("Unable to check in file %s because you do not have it checked out.", {p}); break;
                case 32: text = Fill("File \"%s\" could not be found in the scc provider!", {p}); break;
                case 33: {
                    std::string folder = TabText(local);
                    text = Fill("File \"%s\" could not be found at \"%s\". Make sure you have typed the correct path.",
                                {SccFileName(p), folder});
                    break;
                }
                case 34: text = Fill("File %s was not checked in, because no modifications were made to it.", {p}); break;
                case 60: text = Fill("The file %s was merged without any conflicts.", {p}); break;
                case 63: {
                    CAXString folder;
                    m_controller->GetLocalCheckoutPath(path, folder);
                    text = Fill("Unable to Check in the file %s because conflicts exist in the merged file. You should "
                                "edit the file and resolve all of those conflicts before checking in the file.",
                                {JoinLocal(TabText(folder), SccFileName(p))});
                    break;
                }
                case 65: text = Fill("Cannot check in file %s because it is not up-to-date.", {p}); break;
                case 66:
                    text = detail.empty() ? "Unable to check in file because you do not have the required permissions "
                                            "to do the check in."
                                          : Fill("Unable to check in file because you do not have the required "
                                                 "permissions: \n%s",
                                                 {detail});
                    break;
                case 120:
                    text = Fill("Unable to Check in file %s because of the following Perforce error:\n\n", {p}) +
                           TabText(one.m_message);
                    break;
                default: text = FormatOperationMessage(p, one, m_controller->GetConfigurationController());
            }
            ShowText(text);
        }
        m_controller->RefreshFileStatus(paths, true);
    }
    // The notes of the event are the comment of the last file, which differs from the dialog's
    // comment when the user was prompted for each file.
    if (ok && fix && m_host != nullptr) m_host->EnterEventWithNotes(fixEvent, TabText(lastComment));
    AfterFileCommand();
}

void CSCCIDefectTab::OnUndoCheckout() {
    SCCIResult result;
    if (!OpenForCommand(result)) return;
    CSCCIUnCheckoutDialog dialog(m_controller, m_controller->HasAdvancedOptions(3), this);
    if (dialog.ShouldShow() && dialog.DoModal() != QDialog::Accepted) return;
    WaitCursor wait;
    if (!OpenForCommand(result)) return;
    const int32_t type = ProviderType();
    CAXStringList paths;
    GetSelectedPaths(paths);
    for (int32_t i = 1; i <= paths.GetCount();) {
        const CAXString path = *paths.GetAt(i);
        CAXString folder;
        m_controller->GetLocalCheckoutPath(path, folder);
        const std::string local = JoinLocal(TabText(folder), SccFileName(TabText(path)));
        int answer = kIdYes;
        // With the local file option 1, or with StarTeam, no question is asked. Otherwise ask is
        // false, so the user hears only about files that differ from the provider's version.
        if (dialog.m_localFileOption != 1 && type != kSccStarTeam) answer = ConfirmOverwrite(path, local, false, false);
        ApplyAnswer(paths, i, answer);
    }
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        const CAXString path = *paths.GetAt(i);
        SCCIResult one;
        if (m_controller->UnCheckoutFile(this, path, dialog.m_localFileOption, &one)) continue;
        const std::string p = TabText(path);
        std::string text;
        switch (one.m_code) {
            case 2:
                text = Fill("Unable to uncheck out file %s. Please check that the file exists, and you have permissions "
                            "to perform the uncheck out.",
                            {p});
                break;
            case 31: text = Fill("Unable to uncheck out file %s because you do not have it checked out.", {p}); break;
            case 35: text = Fill("File %s was not unchecked out, because it cannot be found.", {p}); break;
            case 38:
                text = Fill("Unable to uncheckout file %s because it has been checked out to the same local path "
                            "multiple times by the same user. You must resolve this from within the SCC provider.",
                            {p});
                break;
            case 120:
                text = Fill("Unable to Uncheck out file %s because of the following Perforce error:\n\n", {p}) +
                       TabText(one.m_message);
                break;
            default: text = FormatOperationMessage(p, one, m_controller->GetConfigurationController());
        }
        ShowText(text);
    }
    m_controller->RefreshFileStatus(paths, true);
    AfterFileCommand();
}

// ---------------------------------------------------------------- history, view

void CSCCIDefectTab::OnHistory() {
    EnsureController();
    WaitCursor wait;
    SCCIResult result;
    if (!OpenForCommand(result)) return;
    CAXStringList paths;
    GetSelectedPaths(paths);
    // The history is for one file; with several selected rows the first one would be taken.
    if (paths.GetCount() == 0) return;
    const CAXString path = *paths.GetAt(1);
    bool changed = false;
    if (m_controller->DisplaySingleFileHistory(this, path, &changed, &result)) {
        // The history window can change the file's state, and only then are the status, the lock
        // holder and the buttons read again.
        if (changed) {
            m_controller->RefreshFileStatus(paths, true);
            const std::vector<int> rows = SelectedRows();
            if (!rows.empty()) {
                UpdateLockedBy(rows.front());
                UpdateRowButtons(rows.front());
            }
        }
        return;
    }
    const std::string p = TabText(path);
    if (result.m_code == 33 || result.m_code == 35)
        ShowText(Fill("Unable to find the file %s. Make sure that the path given is valid.", {p}));
    else
        ShowText(FormatOperationMessage(p, result, m_controller->GetConfigurationController()));
}

void CSCCIDefectTab::OnView() {
    EnsureController();
    SCCIResult result;
    if (!MayOperate()) return;
    if (!OpenForCommand(result)) return;
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1) return;
    const CAXString path = GetOperationPath(rows.front());
    const bool binary = m_controller->IsFileBinary(path, nullptr);
    CSCCIViewDialog dialog(binary, this);
    // The dialog may be switched off; m_viewOption then holds the choice that applies without
    // asking.
    if (dialog.ShouldShow()) dialog.DoModal();
    const int32_t option = dialog.m_viewOption;
    if (option == kViewNothing) return;
    const std::string p = TabText(path);
    const std::string name = SccFileName(p);
    CAXString folder;
    m_controller->GetLocalPathFromProviderPath(TabAx(SccFolderPart(p)), folder);
    // No local folder is known for the file, so the user names one. It serves this view only.
    if (folder.IsEmpty()) {
        CSCCIViewPathPromptDialog prompt(this);
        if (prompt.DoModal() != QDialog::Accepted) return;
        folder = prompt.m_path;
    }
    std::string local = JoinLocal(TabText(folder), name);
    if (!FileExists(local)) {
        if (ShowMessage("The selected file does not exist on your local computer. You cannot view this file if it is "
                        "not on your local computer. Would you like to Get this file from your SCC provider so that "
                        "you can view it?",
                        kMbYesNo | kMbIconQuestion) == kIdYes) {
            // Starts with the present folder, so that a Get that succeeds without naming a folder
            // is told apart from one that went elsewhere.
            CAXString got = folder;
            if (RunGet(&got) && !got.IsEmpty()) folder = got;
        }
        // Built again because the Get may have put the file into another folder. If it is still
        // missing, for instance after a cancelled Get, the command ends quietly.
        local = JoinLocal(TabText(folder), name);
        if (!FileExists(local)) return;
    }
    if (option == kViewTextViewer) {
        // The text viewer is for text only; with a binary file nothing is opened on this path.
        if (!binary) ViewTextFile("Save source file as:", name, local, false);
        return;
    }
    // The registered application never runs the file itself: programs and
    // files with an execute bit are refused.
    static const char* const kRunnable[] = {".exe", ".com", ".bat", ".cmd", ".sh", ".bin", ".run", ".appimage",
                                            ".desktop", ".jar", ".py", ".pl", ".msi", ".vbs", ".ps1", ".scr"};
    // The extensions are compared in lower case, so "Setup.EXE" is recognised by ".exe". The
    // unsigned char in the lambda matters because tolower is undefined for negative values, which
    // bytes above 127 can be.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Either sign is enough: an execute bit on the file or one of the listed extensions. The test
    // comes before the opener is called, as nothing can be held back after that.
    bool runnable = HasExecuteBit(local);
    for (const char* ext : kRunnable)
        if (lower.size() > std::strlen(ext) && lower.ends_with(ext)) runnable = true;
    if (runnable) {
        ShowMessage(Fill("The file %s is a program or executable script; it is not opened, so that it cannot run.",
                         {local}),
                    kMbOk | kMbIconWarning);
        return;
    }
    std::string why;
    // A text file without a registered application falls back to the built-in viewer; a binary one
    // can only be reported. The reason the opener returns is not shown.
    if (!ClientServices().opener->Open(local, &why)) {
        if (binary)
            ShowMessage("There is no application associated with the given file name extension.", kMbOk);
        else
            ViewTextFile("Save source file as:", name, local, false);
    }
}
