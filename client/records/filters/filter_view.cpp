/*
 * Shows one defect filter for adding, editing or viewing, or, under the purpose kAdvancedFind, an
 * unnamed filter whose rows are executed as a search. Name, description and share stay in their
 * controls until StoreControls copies them into the record, while the row buttons change the
 * record's rows directly and then have the grid and the summary text refreshed. The view's record_
 * owns the filter and the grid works on that same object, so the grid has to be detached before
 * the record is replaced. Grid rows count from 0 and filter rows from 1, hence the + 1 wherever a
 * selection becomes a filter row.
 */
#include "client/records/filters/filter_view.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "client/records/filters/restriction_dialog.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/defect_filter.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/restriction.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

constexpr int kMargin = 10;
constexpr int kButtonGap = 3;
constexpr int kRowButtonWidth = 60;
// Validate, Clear and Make Filter use this height too, and LayoutGrid counts it in when it stacks
// the controls above the bottom buttons.
constexpr int kRowButtonHeight = 24;

// Gives the bytes a restriction is written as, so that OnEditRow can compare two restrictions
// without knowing their types. The length is passed explicitly because the bytes may contain
// zeros.
std::string WireForm(const CFieldRestriction& restriction) {
    CAXReqBuffer buffer;
    restriction.WriteToBuffer(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

QString Trimmed(const QString& text) {
    return text.trimmed();
}

}  // namespace

// ---------------------------------------------------------------- window

CFilterViewWindow::CFilterViewWindow(CDBDoc* document, int32_t purpose) : CItemDlgBase(document), purpose_(purpose) {
    SetPlacementName("FilterViewPos");
    SetViewTemplate(CDefectFilterView::kTemplate);
    SetIcon(ApplicationIcon());
    setObjectName(QStringLiteral("FilterViewWindow"));
}

// A filter record closes through the base class. An advanced find takes the shorter way below: it
// saves the placement, leaves the window manager's list and lets go of the document before the
// window itself closes. The manager has to be found before DetachDocument, since it is reached
// through document_.
void CFilterViewWindow::Close() {
    if (purpose_ == kFilterRecord) {
        CItemDlgBase::Close();
        return;
    }
    SaveWindowPlacement();
    if (auto* manager = document_ != nullptr ? dynamic_cast<CAXWindowManager*>(document_->GetWindowManager()) : nullptr)
        manager->RemoveWindow(this);
    DetachDocument();
    TWindow::Close();
}

// ---------------------------------------------------------------- view

CDefectFilterView::CDefectFilterView() {
    recordKind_ = kRecordKindDefectFilter;
}

CDefectFilterView::~CDefectFilterView() = default;

// Null while there is no record, or when the record is not a defect filter, so callers test the
// result before they use it.
CDefectFilter* CDefectFilterView::Filter() const {
    return dynamic_cast<CDefectFilter*>(record_.get());
}

// Without a document or its security object every right counts as missing.
bool CDefectFilterView::HasRight(int32_t right) const {
    return document_ != nullptr && document_->GetSecurity() != nullptr && document_->GetSecurity()->HasRight(right);
}

bool CDefectFilterView::BuildTemplate(int, QSize* size) {
    *size = QSize(600, 440);
    nameLabel_ = Named(new QLabel(QStringLiteral("Name:"), this), 2017);
    name_ = Named(new QLineEdit(this), 1126);
    name_->setMaxLength(32);
    shareLabel_ = Named(new QLabel(QStringLiteral("Share:"), this), 1585);
    share_ = Named(new QComboBox(this), 1238);
    descriptionLabel_ = Named(new QLabel(QStringLiteral("Description:"), this), 2018);
    description_ = Named(new QLineEdit(this), 1127);
    description_->setMaxLength(255);
    band_ = new QWidget(this);
    band_->setObjectName(QStringLiteral("RowButtonBand"));
    // The order here fixes the indices of rowButtons_: 0 View, 1 Add, 2 Insert, 3 Edit, 4 Delete.
    // AttachControls and UpdateRowButtons address the buttons by these numbers, so a new order
    // must be carried through both.
    const struct {
        int id;
        const char* text;
        const char* tip;
    } buttons[5] = {{kRowView, "View", "View Restriction"},
                    {kRowAdd, "Add", "Add Restriction"},
                    {kRowInsert, "Insert", "Insert Restriction"},
                    {kRowEdit, "Edit", "Edit Restriction"},
                    {kRowDelete, "Delete", "Delete Restriction"}};
    for (int i = 0; i < 5; ++i) {
        rowButtons_[i] = Named(new QPushButton(QString::fromLatin1(buttons[i].text), this), buttons[i].id);
        rowButtons_[i]->setToolTip(QString::fromLatin1(buttons[i].tip));
    }
    // The headers stand in the order of the grid's columns. LayoutGrid relies on it: column 2
    // takes the spare width and column 4 gets the wider margin.
    const int headerIds[5] = {1131, 1132, 1133, 1134, 1135};
    const char* headerTexts[5] = {"NOT", "(", "Criteria", ")", "AND/OR"};
    for (int i = 0; i < 5; ++i) {
        headers_[i] = Named(new QLabel(QString::fromLatin1(headerTexts[i]), this), headerIds[i]);
        headers_[i]->setAlignment(Qt::AlignCenter);
        headers_[i]->setFrameShape(QFrame::Box);
        headers_[i]->setAutoFillBackground(true);
        QPalette face = headers_[i]->palette();
        // The automatic background is painted with the Window role, so the button colour is copied
        // into that role to make the label look like a column header.
        face.setColor(QPalette::Window, face.color(QPalette::Button));
        headers_[i]->setPalette(face);
    }
    grid_ = new CFilterGridView(this);
    restrictionsGroup_ = Named(new QGroupBox(QStringLiteral("Selected Restrictions"), this), 1627);
    restrictionText_ = Named(new QLabel(restrictionsGroup_), 1128);
    restrictionText_->setWordWrap(true);
    restrictionText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Restriction texts can hold characters such as < that a label would otherwise take for
    // markup.
    restrictionText_->setTextFormat(Qt::PlainText);
    restrictionText_->setToolTip(QStringLiteral("List of Filtered Fields"));
    makeFilter_ = Named(new QPushButton(QStringLiteral("Make Filter"), this), kMakeFilter);
    validate_ = Named(new QPushButton(QStringLiteral("Validate"), this), kValidate);
    clear_ = Named(new QPushButton(QStringLiteral("Clear"), this), kClear);
    makeFilterText_ = Named(
        new QLabel(QStringLiteral("Click \"Make Filter\" to convert this find criteria to a filter for future use."),
                   this),
        2019);
    makeFilterText_->setWordWrap(true);
    PlaceFrameButtons(size->width(), size->height(), kMargin);
    resize(*size);
    return true;
}

void CDefectFilterView::AttachControls() {
    connect(rowButtons_[0], &QPushButton::clicked, this, [this] { OnViewRow(); });
    connect(rowButtons_[1], &QPushButton::clicked, this, [this] { OnAddRow(); });
    connect(rowButtons_[2], &QPushButton::clicked, this, [this] { OnInsertRow(); });
    connect(rowButtons_[3], &QPushButton::clicked, this, [this] { OnEditRow(); });
    connect(rowButtons_[4], &QPushButton::clicked, this, [this] { OnDeleteRow(); });
    connect(validate_, &QPushButton::clicked, this, [this] {
        // ValidateRows looks only at the record, so a parenthesis or connector still open in a
        // grid editor must be stored before the check.
        if (record_ != nullptr) StoreControls(record_.get());
        ValidateRows(true);
    });
    connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(makeFilter_, &QPushButton::clicked, this, [this] { OnMakeFilter(); });
    // The default and cancel buttons and the navigation go through this view first.
    if (okAdd_ != nullptr) {
        // A null slot removes every connection from this button's click to this view, including
        // one made by the base class. Without it one click would run both the old handler and
        // OnDefaultButton.
        disconnect(okAdd_, &QPushButton::clicked, this, nullptr);
        connect(okAdd_, &QPushButton::clicked, this, [this] { OnDefaultButton(); });
    }
    if (cancelClose_ != nullptr) {
        disconnect(cancelClose_, &QPushButton::clicked, this, nullptr);
        connect(cancelClose_, &QPushButton::clicked, this, [this] { OnCancelButton(); });
    }
    for (QPushButton* button : {next_, previous_}) {
        if (button == nullptr) continue;
        disconnect(button, &QPushButton::clicked, this, nullptr);
        connect(button, &QPushButton::clicked, this, [this, button] {
            // Whatever is still in the controls goes into the record before the view moves on to
            // another one.
            if (record_ != nullptr) StoreControls(record_.get());
            button == next_ ? Next() : Previous();
        });
    }
    LayoutGrid();
}

QWidget* CDefectFilterView::GetFirstFocusControl() {
    return name_;
}

// Turns the current record into an unsaved private filter of the current user: no id, name or
// description, but its rows are kept. SetupForItem uses it for a stored filter opened as a find,
// and OnMakeFilter for a find that is to become a filter.
void CDefectFilterView::MakeAnonymous() {
    CDefectFilter* filter = Filter();
    if (filter == nullptr) return;
    filter->m_recordId = -1;
    filter->m_owner = document_ != nullptr ? document_->GetCurrentUserId() : 0;
    filter->m_accessStatus = kFilterPrivate;
    filter->m_name.Empty();
    filter->m_description.Empty();
    recordId_ = -1;
}

void CDefectFilterView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                                     bool ownsList, int32_t extra) {
    document_ = document;
    // The window knows the purpose, and it is taken over first because the steps below branch on
    // it.
    if (auto* window = dynamic_cast<CFilterViewWindow*>(window_)) purpose_ = window->GetPurpose();
    if (grid_ != nullptr) grid_->Attach(document, mode, false, this);
    // Modes 1 and 2 open an existing filter. For a find its id is dropped, so that the window
    // holds only the criteria and no longer stands for the stored record.
    if (purpose_ == kAdvancedFind && (mode == 1 || mode == 2)) MakeAnonymous();
    // ClearControls uses this value both to fill the share list and to preselect an entry, so it
    // is read from the record before the base class sets up the view.
    if (CDefectFilter* filter = Filter()) loadedShare_ = filter->m_accessStatus;
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
    // An advanced find works on an anonymous copy and holds no lock.
    if (purpose_ == kAdvancedFind) holdsLock_ = 0;
    if (purpose_ == kAdvancedFind && okAdd_ != nullptr) okAdd_->setText(QStringLiteral("Execute"));
    SetupPurposeControls();
    LayoutGrid();
}

// The %...% tokens are replaced with the document's own terms, so the title follows the wording
// set up there. Only a filter record puts the base class's title for the mode in front.
std::string CDefectFilterView::GetTitle(int32_t mode) {
    CAXString text(purpose_ == kAdvancedFind ? "Advanced Find %DFUP_L%"
                                             : (CItemDlgView::GetTitle(mode) + "%DFUS_L% Filter").c_str());
    SubstituteTermTokens(document_, text);
    return StdString(text);
}

// The right asked for depends on the owner: 82 for the user's own filter, 124 for one that belongs
// to somebody else. Without a filter or a document the answer is no.
bool CDefectFilterView::MayChangeShare() const {
    const CDefectFilter* filter = Filter();
    if (filter == nullptr || document_ == nullptr) return false;
    const bool own = filter->m_owner == document_->GetCurrentUserId();
    return HasRight(own ? 82 : 124);
}

void CDefectFilterView::LoadControls() {
    ClearControls();
    CDefectFilter* filter = Filter();
    if (filter == nullptr) return;
    // Remembered as a flag because the read-only state, the row buttons, the summary text and the
    // double click all depend on it later.
    hiddenFields_ = filter->UsesAnyFieldOf(document_ != nullptr ? document_->GetFieldSecurity() : nullptr) ? 1 : 0;
    if (hiddenFields_ != 0) {
        ShowMessage("The filter restrictions cannot be displayed due to field level security.\nSome of the "
                    "restrictions contain hidden fields.",
                    kMbOk | kMbIconWarning);
        // A find drops the rows it may not show, whereas a filter record keeps them and is merely
        // locked. Counting down keeps the numbers of the rows still to be removed unchanged.
        if (purpose_ == kAdvancedFind)
            for (int32_t row = filter->GetRowCount(); row >= 1; --row) filter->RemoveRow(row);
    }
    // IsModified compares against this state, so it is taken before the user can change anything.
    TakeSnapshot(*filter);
    const bool shareShown = MayChangeShare();
    share_->setVisible(shareShown);
    shareLabel_->setVisible(shareShown);
    // A share value missing from the list gives -1, and the selection made by ClearControls then
    // stays.
    const int at = share_->findData(filter->m_accessStatus);
    if (at >= 0) share_->setCurrentIndex(at);
    if (purpose_ == kAdvancedFind) {
        name_->clear();
        description_->clear();
    } else {
        name_->setText(FromAnsi(StdString(filter->m_name)));
        description_->setText(FromAnsi(StdString(filter->m_description)));
    }
    if (hiddenFields_ != 0) {
        // With hidden fields neither the grid nor the summary text may receive the rows, or the
        // criteria would be readable there.
        grid_->SetFilter(nullptr);
        restrictionText_->clear();
    } else {
        grid_->SetFilter(filter);
        UpdateRestrictionText();
    }
    UpdateControlStates();
    // Mode 2 only displays the filter and its name field is disabled, so the focus is not moved
    // there.
    if (mode_ != 2) {
        name_->setFocus();
        name_->selectAll();
    }
}

// Copies the controls into the record and finishes any open grid editor. Handlers that check, save
// or leave the record call it first, because ValidateRows, Validate and IsModified read the record
// and not the controls.
void CDefectFilterView::StoreControls(CItemToTrack* record) {
    auto* filter = dynamic_cast<CDefectFilter*>(record);
    if (filter == nullptr) return;
    filter->m_name.Assign(ToAnsi(name_->text()).c_str());
    filter->m_description.Assign(ToAnsi(description_->text()).c_str());
    if (share_->currentIndex() >= 0) filter->m_accessStatus = static_cast<int16_t>(share_->currentData().toInt());
    grid_->CommitEditors();
}

void CDefectFilterView::ResetControls() {
    ClearControls();
}

void CDefectFilterView::ClearControls() {
    // The list is filled once, while it is still empty; later calls only reset the selection.
    if (share_->count() == 0) {
        CAXDropdownData shares;
        if (CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr)
            lookup->FillFilterAccess(shares, true, loadedShare_);
        // The fallback texts pair with the values by position, so value 4 without a lookup entry
        // reads "Shared With Users". A text from the lookup wins when it is not empty.
        const char* fallback[] = {"Private", "Shared With Everyone", "Shared With Users", "Shared With Customers"};
        const int32_t values[] = {3, 1, 4, 5};
        for (int i = 0; i < 4; ++i) {
            CAXString text;
            const int32_t entry = shares.FindId(values[i]);
            if (entry > 0) shares.GetAt(entry, nullptr, &text);
            share_->addItem(text.IsEmpty() ? QString::fromLatin1(fallback[i]) : FromAnsi(StdString(text)), values[i]);
        }
    }
    const int at = share_->findData(loadedShare_);
    // findData answers -1 for an unknown value, and the first entry, Private, is chosen instead.
    share_->setCurrentIndex(at >= 0 ? at : 0);
    name_->clear();
    description_->clear();
    if (mode_ != 2) name_->setFocus();
    // The record may have been replaced already: the grid lets go of it first.
    grid_->DetachFilter();
    grid_->ResetRows();
}

// Reports the first problem the filter finds in its rows and returns false. Only the Validate
// button passes true to get a message on success; saving and executing stay silent. Having no
// filter counts as valid here, so callers that need one test for it themselves.
bool CDefectFilterView::ValidateRows(bool showValid) {
    const CDefectFilter* filter = Filter();
    const int32_t code = filter != nullptr ? filter->ValidateRows() : kFilterRowsValid;
    if (code != kFilterRowsValid) {
        ShowMessage(RowsErrorText(code), kMbOk | kMbIconWarning);
        return false;
    }
    if (showValid) ShowMessage("The filter criteria is valid", kMbOk | kMbIconInformation);
    return true;
}

// Returns literals, which the caller must not free. A code without a text of its own, the valid
// one included, gives an empty string.
const char* CDefectFilterView::RowsErrorText(int32_t code) {
    switch (code) {
        case kFilterMoreOpenParentheses: return "There are more open parenthesis than close parenthesis";
        case kFilterMoreCloseParentheses: return "There are more close parenthesis than open parenthesis";
        case kFilterMissingConnector: return "There is a missing AND/OR operand between two restrictions.";
        case kFilterMissingRestriction: return "A restriction is missing from the filter.";
        default: return "";
    }
}

bool CDefectFilterView::Validate() {
    CDefectFilter* filter = Filter();
    if (filter == nullptr) return false;
    // The name is read from the record, so StoreControls must have run before. The trimmed form
    // goes back into both the record and the field: "  Open  " becomes "Open", and a name of
    // blanks only counts as empty and is refused.
    const QString trimmed = Trimmed(FromAnsi(StdString(filter->m_name)));
    filter->m_name.Assign(ToAnsi(trimmed).c_str());
    name_->setText(trimmed);
    if (trimmed.isEmpty()) {
        ShowMessage("Please enter a unique name for this filter to distinguish it from other filters.",
                    kMbOk | kMbIconWarning);
        name_->setFocus();
        return false;
    }
    return ValidateRows(false);
}

bool CDefectFilterView::IsModified() {
    // Nothing of an advanced find is saved by its window.
    if (purpose_ == kAdvancedFind) return false;
    const CDefectFilter* filter = Filter();
    return filter != nullptr && DiffersFromSnapshot(*filter);
}

// Mode 0 stays open after an add and needs a fresh record for the next one. Mode 3 adds once and
// closes, so it gets none.
void CDefectFilterView::PrepareNextAdd() {
    if (mode_ == 0) CreateNewRecord();
}

// Three separate reasons lock the view: display mode, an edit while the record is locked
// elsewhere, and restrictions on hidden fields.
bool CDefectFilterView::IsViewReadOnly() const {
    return mode_ == 2 || (mode_ == 1 && lockedElsewhere_ != 0) || hiddenFields_ != 0;
}

void CDefectFilterView::UpdateControlStates() {
    const bool readOnly = IsViewReadOnly();
    name_->setEnabled(!readOnly);
    description_->setEnabled(!readOnly);
    share_->setEnabled(Filter() != nullptr && !readOnly && MayChangeShare());
    grid_->SetReadOnly(readOnly);
    // Runs after the fields were enabled above because it may disable some of them again, and it
    // also sets the state of Clear.
    SetupPurposeControls();
    UpdateRowButtons();
}

void CDefectFilterView::CreateNewRecord() {
    // The reset below destroys the old filter, so the grid must let go of it first or it would
    // keep a dangling pointer.
    if (grid_ != nullptr) grid_->DetachFilter();
    auto* filter = new CDefectFilter();
    filter->m_recordId = -1;
    filter->m_owner = document_ != nullptr ? document_->GetCurrentUserId() : 0;
    filter->m_accessStatus = kFilterPrivate;
    record_.reset(filter);
    recordId_ = -1;
    loadedShare_ = kFilterPrivate;
}

void CDefectFilterView::UpdateRowButtons() {
    // Both the grid and the buttons are created in BuildTemplate, so an earlier call has nothing
    // to update.
    if (grid_ == nullptr || rowButtons_[0] == nullptr) return;
    const bool usable = !(purpose_ == kFilterRecord && hiddenFields_ != 0);
    const CDefectFilter* filter = Filter();
    // Rows with hidden fields count as none, which also switches off View, Edit and Delete.
    const int rows = filter != nullptr && hiddenFields_ == 0 ? filter->GetRowCount() : 0;
    const bool view = mode_ == 2;
    const bool selected = grid_->GetSelectedRow() >= 0;
    // Add needs only room for one more row, while Insert also needs a selected row to go in front
    // of. View is the one row button that stays usable in mode 2.
    rowButtons_[1]->setEnabled(usable && !view && rows < kMaxFilterRows);
    rowButtons_[2]->setEnabled(usable && !view && rows < kMaxFilterRows && selected);
    rowButtons_[0]->setEnabled(usable && selected && rows > 0);
    rowButtons_[3]->setEnabled(usable && selected && rows > 0 && !view);
    rowButtons_[4]->setEnabled(usable && selected && rows > 0 && !view);
}

void CDefectFilterView::UpdateRestrictionText() {
    CAXString text;
    if (const CDefectFilter* filter = Filter(); filter != nullptr && hiddenFields_ == 0)
        filter->GetDescription(text, document_ != nullptr ? document_->GetLookup() : nullptr);
    restrictionText_->setText(FromAnsi(StdString(text)));
}

// A double click with no row selected does nothing. When the rows may not be changed it opens the
// restriction for viewing instead of editing.
void CDefectFilterView::OnGridDoubleClick() {
    if (grid_->GetSelectedRow() < 0) return;
    if (mode_ == 2 || hiddenFields_ != 0)
        OnViewRow();
    else
        OnEditRow();
}

// Runs the dialog modally and hands whatever restriction it holds to the caller, who then owns it.
// The result is taken whatever the answer was, so callers check for kIdOk and for null before they
// use it.
int CDefectFilterView::RunRestrictionDialog(int32_t dialogMode, const CFieldRestriction* restriction,
                                            std::unique_ptr<CFieldRestriction>* result) {
    CDefectFilterRestrictionDlg dialog;
    dialog.Setup(document_, dialogMode, Filter(), restriction);
    const int answer = dialog.DoModal();
    *result = dialog.TakeRestriction();
    return answer;
}

// Puts a restriction into the filter as a new row; index is the number the row gets, counted from
// 1. The row starts without NOT or parentheses and with AND as its connector. A null restriction
// adds nothing.
void CDefectFilterView::AddRowAt(int32_t index, std::unique_ptr<CFieldRestriction> restriction) {
    CDefectFilter* filter = Filter();
    if (filter == nullptr || restriction == nullptr) return;
    auto* row = new FilterRow();
    row->m_not = 0;
    row->m_openCount = 0;
    row->m_closeCount = 0;
    row->m_connector = kConnectorAnd;
    // The row holds a plain pointer, so the unique_ptr gives up ownership here; otherwise the
    // restriction would be destroyed when this method returns.
    row->m_restriction = restriction.release();
    filter->InsertRow(index, row);
}

void CDefectFilterView::OnAddRow() {
    CDefectFilter* filter = Filter();
    if (filter == nullptr || filter->GetRowCount() >= kMaxFilterRows) return;
    std::unique_ptr<CFieldRestriction> result;
    if (RunRestrictionDialog(kRestrictionAdd, nullptr, &result) != kIdOk || result == nullptr) return;
    // One past the last row appends: with three rows the new one becomes row 4.
    AddRowAt(filter->GetRowCount() + 1, std::move(result));
    // The selection stays where it was (the first row when there was none).
    grid_->FillRows();
    UpdateRestrictionText();
    UpdateRowButtons();
}

void CDefectFilterView::OnInsertRow() {
    CDefectFilter* filter = Filter();
    const int selected = grid_->GetSelectedRow();
    if (filter == nullptr || selected < 0 || filter->GetRowCount() >= kMaxFilterRows) return;
    std::unique_ptr<CFieldRestriction> result;
    if (RunRestrictionDialog(kRestrictionInsert, nullptr, &result) != kIdOk || result == nullptr) return;
    // With grid row 1 selected, the new row becomes filter row 2 and the old one moves to filter
    // row 3. That is grid row 2, so the SelectRow below keeps the selection on the row the user
    // had chosen.
    AddRowAt(selected + 1, std::move(result));
    grid_->FillRows();
    grid_->SelectRow(selected + 1);
    UpdateRestrictionText();
    UpdateRowButtons();
}

void CDefectFilterView::OnEditRow() {
    CDefectFilter* filter = Filter();
    const int selected = grid_->GetSelectedRow();
    FilterRow* row = filter != nullptr && selected >= 0 ? filter->GetRow(selected + 1) : nullptr;
    if (row == nullptr) return;
    // Taken before the dialog opens, to compare with its result afterwards. A row without a
    // restriction gives an empty string.
    const std::string before = row->m_restriction != nullptr ? WireForm(*row->m_restriction) : std::string();
    std::unique_ptr<CFieldRestriction> result;
    if (RunRestrictionDialog(kRestrictionEdit, row->m_restriction, &result) != kIdOk || result == nullptr) return;
    // Nothing changed: the row keeps its own object.
    if (WireForm(*result) == before) return;
    // The old restriction is freed only once a different one is in hand, so cancelling or
    // confirming without a change leaves the row as it was. The NOT, parentheses and connector of
    // the row are not touched.
    delete row->m_restriction;
    row->m_restriction = result.release();
    grid_->FillRows();
    UpdateRestrictionText();
}

void CDefectFilterView::OnViewRow() {
    CDefectFilter* filter = Filter();
    const int selected = grid_->GetSelectedRow();
    const FilterRow* row = filter != nullptr && selected >= 0 ? filter->GetRow(selected + 1) : nullptr;
    if (row == nullptr) return;
    // Receives what the dialog returns and frees it at the end of the method; viewing never
    // changes the row.
    std::unique_ptr<CFieldRestriction> discarded;
    RunRestrictionDialog(kRestrictionView, row->m_restriction, &discarded);
}

void CDefectFilterView::OnDeleteRow() {
    CDefectFilter* filter = Filter();
    const int selected = grid_->GetSelectedRow();
    if (filter == nullptr || selected < 0) return;
    filter->RemoveRow(selected + 1);
    grid_->AfterRowDeleted();
    // After a deletion the first row is selected, or none (-1) when the filter has become empty.
    grid_->SelectRow(filter->GetRowCount() > 0 ? 0 : -1);
    UpdateRestrictionText();
}

void CDefectFilterView::OnClear() {
    CDefectFilter* filter = Filter();
    if (filter == nullptr) return;
    grid_->ClearRowTexts();
    // Removing from the last row down keeps the remaining row numbers valid while the loop runs.
    for (int32_t row = filter->GetRowCount(); row >= 1; --row) filter->RemoveRow(row);
    grid_->FillRows();
    UpdateRestrictionText();
}

// Turns the open find into a new filter in the same window, keeping its rows. The mode and purpose
// change first because the title, the buttons and the layout below are worked out from them.
void CDefectFilterView::OnMakeFilter() {
    mode_ = 3;
    purpose_ = kFilterRecord;
    extra_ = kFilterRecord;
    // The window keeps its own copy of the purpose, and its Close picks the way out by that copy.
    if (auto* window = dynamic_cast<CFilterViewWindow*>(window_)) window->SetPurpose(kFilterRecord);
    // Must come before MakeAnonymous: it brings open grid edits into the rows, and the name and
    // description it stores are then emptied again.
    if (record_ != nullptr) StoreControls(record_.get());
    MakeAnonymous();
    loadedShare_ = kFilterPrivate;
    if (okAdd_ != nullptr) okAdd_->show();
    SetupPurposeControls();
    ShowTitle();
    name_->clear();
    description_->clear();
    // SetupPurposeControls hides the share controls for a find but does not bring them back, so
    // they are shown here.
    shareLabel_->show();
    share_->show();
    share_->setCurrentIndex(std::max(0, share_->findData(kFilterPrivate)));
    share_->setEnabled(true);
    // A find and a filter record have different controls at the top, so everything below them has
    // to move.
    LayoutGrid();
    name_->setFocus();
}

// For a find this executes the criteria; for a filter record it goes on to the base class's save.
// The rows are checked in both cases, but a find needs no name.
void CDefectFilterView::OnDefaultButton() {
    CDefectFilter* filter = Filter();
    if (filter == nullptr) return;
    StoreControls(filter);
    if (!ValidateRows(false)) return;
    if (purpose_ == kAdvancedFind) {
        // The filter still belongs to this view, so it is applied before the window closes.
        if (document_ != nullptr) document_->ApplyAdvancedFind(filter);
        CloseWindow();
        return;
    }
    OnOkAdd();
}

void CDefectFilterView::OnCancelButton() {
    // IsModified reads the record, so text that is only in the controls has to be stored before
    // OnCancelClose runs.
    if (record_ != nullptr) StoreControls(record_.get());
    if (purpose_ == kAdvancedFind) {
        CloseWindow();
        return;
    }
    OnCancelClose();
}

// Sets help topic, visibility and button texts from purpose_ and mode_. It can be called
// repeatedly, and must be called again whenever either of the two changes, as OnMakeFilter does.
void CDefectFilterView::SetupPurposeControls() {
    if (name_ == nullptr) return;
    const char* help = "Advanced_find.html";
    // Modes 0 and 3 both create a filter and share one help page.
    if (purpose_ == kFilterRecord)
        help = mode_ == 2 ? "View_filter.html" : mode_ == 1 ? "Edit_filter.html" : "Create_filter.html";
    if (window_ != nullptr) window_->SetHelpTopic(help);
    const bool find = purpose_ == kAdvancedFind;
    for (QWidget* w : std::initializer_list<QWidget*>{name_, description_, nameLabel_, descriptionLabel_})
        w->setVisible(!find);
    if (find) {
        share_->hide();
        shareLabel_->hide();
    }
    clear_->show();
    makeFilter_->setVisible(find);
    makeFilterText_->setVisible(find);
    if (find) {
        makeFilter_->setEnabled(HasRight(18));
        if (cancelClose_ != nullptr) cancelClose_->setText(QStringLiteral("Cancel"));
        if (okAdd_ != nullptr) okAdd_->setText(QStringLiteral("Execute"));
        validate_->show();
        // The texts and locks below belong to filter records only, so a find ends here.
        return;
    }
    if (okAdd_ != nullptr) {
        switch (mode_) {
            case 0:
                okAdd_->setText(QStringLiteral("Add"));
                okAdd_->setToolTip(QStringLiteral("Add & Reset"));
                break;
            case 1:
                okAdd_->setText(QStringLiteral("OK"));
                okAdd_->setToolTip(QStringLiteral("Save & Close"));
                break;
            case 3:
                okAdd_->setText(QStringLiteral("Add"));
                okAdd_->setToolTip(QStringLiteral("Add & Close"));
                break;
            default: okAdd_->setToolTip(QStringLiteral("Close")); break;
        }
    }
    if (mode_ == 2 && cancelClose_ != nullptr) cancelClose_->setText(QStringLiteral("Close"));
    // Narrower than IsViewReadOnly: a filter locked elsewhere can still be validated, but Clear is
    // disabled for it.
    const bool locked = mode_ == 2 || hiddenFields_ != 0;
    validate_->setVisible(!locked);
    if (locked) {
        name_->setEnabled(false);
        description_->setEnabled(false);
        clear_->setEnabled(false);
    } else {
        clear_->setEnabled(!IsViewReadOnly());
    }
}

void CDefectFilterView::resizeEvent(QResizeEvent* event) {
    CItemDlgView::resizeEvent(event);
    // LayoutGrid measures from the position of okAdd_, so it runs after the base class has handled
    // the new size.
    LayoutGrid();
}

// Places the controls from the top down to the headers and from the bottom buttons up to the
// restrictions group; the grid gets the height left between them. It does nothing until the grid
// and the okAdd_ button exist.
void CDefectFilterView::LayoutGrid() {
    if (grid_ == nullptr || okAdd_ == nullptr) return;
    const int width = this->width();
    const int height = this->height();
    const int fieldHeight = name_->sizeHint().height();
    const bool find = purpose_ == kAdvancedFind;
    int y = kMargin;
    if (!find) {
        nameLabel_->setGeometry(kMargin, y, 80, fieldHeight);
        const int shareWidth = 190;
        // At a width of 600 the name field is 600 - 20 - 84 - 190 - 60 = 246 wide and ends at 340.
        // The share label follows at 350 and the share list at 400. In a narrow window the name
        // keeps at least 80.
        name_->setGeometry(kMargin + 84, y, std::max(80, width - 2 * kMargin - 84 - shareWidth - 60), fieldHeight);
        shareLabel_->setGeometry(width - kMargin - shareWidth - 50, y, 46, fieldHeight);
        share_->setGeometry(width - kMargin - shareWidth, y, shareWidth, fieldHeight);
        y += fieldHeight + 6;
        descriptionLabel_->setGeometry(kMargin, y, 80, fieldHeight);
        description_->setGeometry(kMargin + 84, y, width - 2 * kMargin - 84, fieldHeight);
        y += fieldHeight;
    } else {
        makeFilterText_->setGeometry(kMargin, y, width - 2 * kMargin - 110, 2 * fieldHeight);
        makeFilter_->setGeometry(width - kMargin - 100, y, 100, kRowButtonHeight);
        y += 2 * fieldHeight - 10;
    }
    // The row buttons in a band six pixels taller than a button, 20 pixels below.
    y += 20;
    band_->setGeometry(kMargin, y, width - 2 * kMargin, kRowButtonHeight + 6);
    // Each button starts 63 pixels after the one before, at 13, 76, 139, 202 and 265. The offset
    // of 3 centres them in the band, which is 6 taller.
    for (int i = 0; i < 5; ++i)
        rowButtons_[i]->setGeometry(kMargin + 3 + i * (kRowButtonWidth + kButtonGap), y + 3, kRowButtonWidth,
                                    kRowButtonHeight);
    y += kRowButtonHeight + 6;
    // Each column as wide as its header or editor plus 6 (AND/OR plus 22); criteria the rest.
    int widths[5] = {};
    for (int i = 0; i < 5; ++i) {
        if (i == 2) continue;
        const int text = headers_[i]->fontMetrics().horizontalAdvance(headers_[i]->text());
        widths[i] = std::max(text, grid_->EditorWidth(i)) + (i == 4 ? 22 : 6);
    }
    const int gridWidth = width - 2 * kMargin;
    // The criteria column takes what the other four leave, but never less than 40.
    widths[2] = std::max(40, gridWidth - widths[0] - widths[1] - widths[3] - widths[4]);
    const int headerHeight = headers_[0]->fontMetrics().height() + 3;
    int x = kMargin;
    for (int i = 0; i < 5; ++i) {
        headers_[i]->setGeometry(x, y, widths[i], headerHeight);
        x += widths[i];
    }
    y += headerHeight;
    // The text of the restrictions and its group move down and stretch with the width.
    const int bottomButtons = okAdd_->y();
    const int groupHeight = 56;
    // Worked out upwards from the bottom buttons. If they start at 400, the group starts at 400 -
    // 8 - 24 - 6 - 56 = 306, and Validate and Clear run from 368 to 392, leaving a gap of 8.
    const int groupTop = bottomButtons - 8 - kRowButtonHeight - 6 - groupHeight;
    restrictionsGroup_->setGeometry(kMargin, groupTop, width - 2 * kMargin, groupHeight);
    restrictionText_->setGeometry(8, 18, restrictionsGroup_->width() - 16, groupHeight - 24);
    validate_->setGeometry(kMargin, groupTop + groupHeight + 6, 80, kRowButtonHeight);
    clear_->setGeometry(kMargin + 86, groupTop + groupHeight + 6, 80, kRowButtonHeight);
    // In a very low window the remaining height would be negative, so it stops at 0.
    grid_->setGeometry(kMargin, y, gridWidth, std::max(0, groupTop - 20 - y));
    int gridWidths[5];
    std::copy(widths, widths + 5, gridWidths);
    grid_->SetColumnWidths(gridWidths);
    (void)height;
}

// With a ui object the call only asks whether the command is available; without one it carries the
// command out. Print counts as handled in both cases, even when there is nothing to print, so the
// base class does not see it.
bool CDefectFilterView::OnCmdMsg(int id, CCmdUI* ui) {
    if (id == kCmdPrint) {
        // A stored filter prints as its detail report.
        if (ui != nullptr)
            ui->Enable(recordId_ >= 0 && purpose_ == kFilterRecord);
        else if (recordId_ >= 0 && purpose_ == kFilterRecord)
            Print();
        return true;
    }
    return CItemDlgView::OnCmdMsg(id, ui);
}

// Asks the document for the record by its id instead of using record_ or the controls. A filter
// that was never saved has the id -1 and gives null.
CAXReportData* CDefectFilterView::BuildPrintData() {
    if (document_ == nullptr || recordId_ < 0) return nullptr;
    CAdvDynamicArray ids;
    ids.AppendValue(recordId_);
    CItemToTrackList* records = document_->GetItemToTrackList(kRecordKindDefectFilter, ids);
    if (records == nullptr) return nullptr;
    auto* data = new CAXItemDetailReportData();
    data->SetItemList(records, true);
    auto* report = new CDetailReport();
    report->SetRecordTypeFromKind(kRecordKindDefectFilter);
    SetApplicationStyleSheet(*report);
    data->SetReport(report, true);
    return data;
}

void CDefectFilterView::Preview() {
    ShowPrintPreview(document_, BuildPrintData(), "Filters");
}

void CDefectFilterView::Print() {
    CPrintListWindowDlg options;
    options.printKind = 1;
    options.hasSelection = 0;
    options.printerAvailable = 1;
    const int answer = options.DoModal();
    // Any answer other than OK or Preview ends here, before a record is fetched or a report built.
    if (answer != kIdOk && answer != CPrintListWindowDlg::kPreview) return;
    if (answer == CPrintListWindowDlg::kPreview) {
        Preview();
        return;
    }
    PrintItemReport(document_, BuildPrintData(), "Filters");
}
