/*
 * Runs a modal editor with tabs over one working copy of the options. DoModal fetches the copy,
 * chooses between editing and reading by whether a lock holder came back, and builds the pages,
 * which all work on that copy through a pointer. In an editable sheet, leaving a page or closing
 * the sheet first stores the active page into the copy. Validation, the question whether anything
 * changed and the save then look at the copy and never at the controls.
 */
#include "client/config/db_options_sheet.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_string.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"

namespace ax::client {

CDBOptionsSheet::CDBOptionsSheet(QWidget* parent)
    : CHelpDialog(1010, QStringLiteral("Database Options"), parent) {
    SetHelpTopic("DB_options.html");
}

CDBOptionsSheet::~CDBOptionsSheet() = default;

std::string CDBOptionsSheet::HelpTopic() const {
    // Build sets tabs_ before it fills pages_, so the index is checked against pages_ as well.
    // Until then the sheet's own topic holds.
    if (tabs_ != nullptr && activePage_ >= 0 && activePage_ < static_cast<int>(pages_.size()))
        return pages_[static_cast<size_t>(activePage_)]->HelpTopic();
    return helpTopic_;
}

int CDBOptionsSheet::DoModal() {
    if (document_ == nullptr || document_->GetLookup() == nullptr) return 3;
    CRecordLock* holder = nullptr;
    options_.reset(document_->GetDbOptions(kModeEdit, &holder, &stamp_));
    lockHolder_.reset(holder);
    if (options_ == nullptr) {
        ShowMessage("Server failed to return database options.", kMbOk | kMbIconWarning);
        return 3;
    }
    // Options that hold no project name of their own are the database's, as
    // Project Information shows them.
    if (options_->m_projectName.IsEmpty())
        options_->m_projectName.Assign(document_->GetDatabaseName().c_str());
    // The counters as read: they move on while the sheet is open.
    defectNumberRead_ = options_->m_nextDefectNumber;
    sequenceNumberRead_ = options_->m_nextSequenceNumber;
    if (lockHolder_ != nullptr) {
        DocumentDialogs().ShowLockHolder(*document_, *lockHolder_);
        mode_ = kOptionsPageReadOnly;
    } else {
        // Taken after an empty project name was filled in, so that filling it does not count as a
        // change.
        snapshot_ = WireBytes(*options_);
        mode_ = kOptionsPageEditable;
        // Only the lock is wanted from this second fetch: the fresh options are dropped and the
        // typed ones stay. The stamp is not asked for, so the save still carries the one from the
        // first read.
        editLock_ = std::make_unique<EditLockAcrossResumption>(
            *document_, "the database options", [this](std::unique_ptr<CRecordLock>* holder) {
                CRecordLock* raw = nullptr;
                std::unique_ptr<CAXDbOptions> fresh(document_->GetDbOptions(kModeEdit, &raw));
                holder->reset(raw);
                return fresh != nullptr;
            });
    }
    Build();
    const int result = RunModal();
    if (IsReadOnly()) return result;
    // Reached without a save after Cancel and after OK over unchanged options.
    if (!saved_) document_->UnlockItem(AXFourCC("dbop"), 0);
    return result;
}

void CDBOptionsSheet::Build() {
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // Every page's tab in sight.
    tabs_->setUsesScrollButtons(false);
    layout->addWidget(tabs_, 1);
    for (CDBOptionsPage* page : CreateDBOptionsPages()) {
        page->SetData(options_.get(), document_->GetLookup(), document_, mode_);
        page->Construct();
        // These are plain pointers: addTab hands the page to the tab widget, which destroys it.
        pages_.push_back(page);
        tabs_->addTab(page, FromAnsi(WithTerms(document_, page->Title().c_str())));
    }
    // Adding the first tab already emits currentChanged. The signal is therefore connected only
    // once all pages are in, and the first page is initialized by hand.
    pages_.front()->Initialize();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnPageChanged(index); });
    AddOkCancelHelpRow(layout);
}

void CDBOptionsSheet::OnPageChanged(int index) {
    // Setting the old tab back emits currentChanged again; without this flag the refused page
    // would be stored and its message shown a second time.
    if (switching_) return;
    CDBOptionsPage* leaving = pages_[static_cast<size_t>(activePage_)];
    if (!IsReadOnly()) {
        CAXString problem;
        // The tab widget already shows the new page here. A failed store skips the leave check, so
        // the user gets one message and not two.
        bool stays = !StoreActivePage();
        if (!stays && !leaving->CheckOnLeave(problem)) {
            ShowMessage(problem.GetCString(), kMbOk);
            stays = true;
        }
        if (stays) {
            // The page whose values do not pass stays in front.
            switching_ = true;
            tabs_->setCurrentIndex(activePage_);
            switching_ = false;
            return;
        }
    }
    activePage_ = index;
    pages_[static_cast<size_t>(index)]->Initialize();
}

bool CDBOptionsSheet::StoreActivePage() {
    std::string problem;
    if (pages_[static_cast<size_t>(activePage_)]->Store(problem)) return true;
    ShowMessage(problem, kMbOk | kMbIconWarning);
    return false;
}

bool CDBOptionsSheet::Changed() const {
    // Compares values, not edits: a text typed and then typed back counts as unchanged.
    return WireBytes(*options_) != snapshot_;
}

void CDBOptionsSheet::AcceptIfValid() {
    const CAXLookup* lookup = document_->GetLookup();
    CAXString problems;
    if (options_->Validate(problems, lookup != nullptr ? lookup->m_emailTemplates.list : nullptr)) {
        if (Changed()) {
            if (editLock_ != nullptr && !editLock_->MaySave()) return;
            // A refused save (another user saved the options since they were
            // read) was told; the typed changes stay in the sheet.
            // A counter sets a number only when the user typed one (0: the server keeps its own).
            CAXDbOptions sent;
            options_->CopyTo(sent);
            // Read as 500 and still 500, the number goes out as 0; typed as 600, it goes out as
            // 600. Only the copy is altered, so the sheet keeps the real numbers when the save is
            // refused.
            if (sent.m_nextDefectNumber == defectNumberRead_) sent.m_nextDefectNumber = 0;
            if (sent.m_nextSequenceNumber == sequenceNumberRead_) sent.m_nextSequenceNumber = 0;
            if (!document_->SaveDbOptions(&sent, true, stamp_)) return;
            saved_ = true;
        }
        CHelpDialog::accept();
        return;
    }
    ShowMessage(problems.GetCString(), kMbOk | kMbIconWarning);
}

void CDBOptionsSheet::accept() {
    if (IsReadOnly()) {
        CHelpDialog::accept();
        return;
    }
    if (StoreActivePage()) AcceptIfValid();
}

void CDBOptionsSheet::reject() {
    if (IsReadOnly() || options_ == nullptr) {
        CHelpDialog::reject();
        return;
    }
    // The active page is stored first because Changed looks only at the options and would overlook
    // what was just typed. When that fails, the sheet stays open.
    if (!StoreActivePage()) return;
    if (!Changed()) {
        CHelpDialog::reject();
        return;
    }
    // Yes takes the same way as OK, so options that do not pass keep the sheet open.
    AskToSaveChangesThen([this] { AcceptIfValid(); }, [this] { CHelpDialog::reject(); });
}

void RunDatabaseOptions(CDBDoc* document) {
    CDBOptionsSheet sheet;
    sheet.SetDocument(document);
    sheet.DoModal();
}

}  // namespace ax::client
