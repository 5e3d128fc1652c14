/*
 * Moves a report's sorting, style sheet and column formatting between the report objects and the
 * tab controls that edit them. Free functions build lists of ids and texts from the lookup and put
 * them into combo boxes with signals blocked; the tabs then select and read back by id.
 * OnReportOnChanged tells a tab which record type or field the report is on, and the sorting lists
 * must be filled this way before LoadFromReport, which merely selects in them. SaveToReport copies
 * the controls back. The formatting tab also saves whenever another area is selected, writing
 * straight into the format that current_ points to.
 */
#include "client/reports/report_tabs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/session_rights.h"
#include "model/workflow.h"

using namespace ax::client;

namespace ax::client {

// Replaces the contents of a combo box without telling its listeners, so a refill is not taken for
// a user's choice. Each entry's id is kept as item data for ReportComboId and SelectReportComboId.
void FillReportCombo(QComboBox* combo, const CAXDropdownData& entries) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int32_t i = 1; i <= entries.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        entries.GetAt(i, &id, &text);
        combo->addItem(FromAnsi(text.GetCString()), id);
    }
    // Dropdown positions count from 1 and rows from 0: position 1 selects row 0, and anything
    // below 1 leaves the box without a selection.
    combo->setCurrentIndex(entries.GetSelectedIndex() >= 1 ? entries.GetSelectedIndex() - 1 : -1);
}

// The fallback stands for a missing box or an empty selection, which lets a caller tell these from
// a real entry with id 0.
int32_t ReportComboId(const QComboBox* combo, int32_t fallback) {
    return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentData().toInt() : fallback;
}

// An id that is not in the box gives -1, which drops the selection; the false result lets the
// caller pick a substitute.
bool SelectReportComboId(QComboBox* combo, int32_t id) {
    const QSignalBlocker quiet(combo);
    const int at = combo->findData(id);
    combo->setCurrentIndex(at);
    return at >= 0;
}

// Decides whether a field belongs in a selection list. Only fields tied to an event can be held
// back, and only while that event is inactive.
bool OfferReportEventField(const CDBDoc* document, int32_t fieldId, bool current) {
    // The upper 16 bits of a field id hold the event, so 0x00050007 belongs to event 5. The
    // unsigned cast keeps the shift from spreading a sign bit.
    const auto event = static_cast<int32_t>(static_cast<uint32_t>(fieldId) >> 16);
    // The field already selected stays on offer even if its event has become inactive; otherwise a
    // refill would lose it.
    if (event == 0 || current || document == nullptr) return true;
    if (const CAXDbOptions* options = document->GetDbOptionsRecord();
        options != nullptr && options->m_showInactiveStates != 0)
        return true;
    const CAXLookup* lookup = document->GetLookup();
    const CEventDefinition* definition =
        lookup != nullptr && lookup->m_workflow != nullptr ? lookup->m_workflow->FindEvent(event) : nullptr;
    // An event that the lookup does not know counts as inactive.
    return definition != nullptr && definition->m_Active != 0;
}

// Tells whether a lookup change, given as flag bits, can alter the values of a field, so that
// lists are refilled only when needed.
bool LookupChangeTouchesReportField(const CAXLookup* lookup, int32_t field, uint32_t flags) {
    static const std::pair<int32_t, uint32_t> kFieldFlags[] = {
        {3, 0x80}, {4, 0x10},   {5, 0x40},   {11, 0x100}, {12, 0x4000},
        {13, 0x1}, {24, 0x200}, {33, 0x400}, {43, 0x800}, {44, 0x4}};
    // A field in this table depends on a single bit: field 5 reacts to 0x40 and ignores 0x80. The
    // first match settles the answer.
    for (const auto& [number, bit] : kFieldFlags)
        if (field == number) return (flags & bit) != 0;
    // The fields of this group draw on two sources, so either bit is enough.
    constexpr uint32_t kUsers = 0x4 | 0x20000000;
    for (int32_t number : {9, 28, 51, 53, 101, 102, 104})
        if (field == number) return (flags & kUsers) != 0;
    const auto event = static_cast<uint32_t>(field) >> 16;
    if (event == 0) return false;
    // What remains is event fields, told apart by their low 16 bits. 0x00030007 is part 7 of event
    // 3 and reacts to 0x4000, whatever the event is.
    const int32_t low = field & 0xFFFF;
    if (low == 1 || low == 6) return (flags & kUsers) != 0;
    if (low == 7) return (flags & 0x4000) != 0;
    // From 300 up the number alone does not tell the kind of field, so its definition is read;
    // only field type 5 reacts, and without a lookup the answer is no.
    if (low >= 300 && lookup != nullptr) {
        const CAXFieldDefinition* definition = lookup->GetFieldDefinition(kRecordKindDefect, field);
        return definition != nullptr && definition->m_FieldType == 5 && (flags & 0x4000) != 0;
    }
    return false;
}

// Lists the values a field can take, for sorting by value instead of by field. The list is emptied
// first, so it can be reused between calls.
void FillReportFieldValues(CAXLookup* lookup, int32_t field, CAXDropdownData& entries) {
    entries.Clear();
    if (lookup == nullptr) {
        // Without a lookup there is still one entry, so the box does not end up empty.
        entries.InsertAt(-1, 0, "<not set>");
        return;
    }
    if (field == 6)
        lookup->FillStateDropdown(entries, kChoiceCurrentUser, false, false, true);
    else
        lookup->FillValuesForColumn(entries, field, kChoiceCurrentUser, false, true);
    // Clears the selection left by the fill, so FillReportCombo shows no row and the caller
    // decides which one to select.
    entries.SetSelectedIndex(-1);
}

// Adds the record types the user has the right for, after whatever the list already holds. Without
// a document or its security object, nothing is added.
void FillReportRecordTypes(const CDBDoc* document, CAXDropdownData& entries) {
    const CSecurity* rights = document != nullptr ? document->GetSecurity() : nullptr;
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    CAXString defects("%DFUP_L%");
    // Uses the plain word when there is no lookup, when the replacement fails, or when the token
    // comes back unchanged, so that a raw token never reaches the user.
    if (lookup == nullptr || !lookup->ReplaceTerms(defects) || defects.Compare(CAXString("%DFUP_L%")) == 0)
        defects = "Defects";
    const std::pair<int32_t, int32_t> kTypes[] = {{kReportRecordDefect, 2},
                                                  {kReportRecordCustomer, 57},
                                                  {kReportRecordUser, 6},
                                                  {kReportRecordUserGroup, 10},
                                                  {kReportRecordTestConfig, 15}};
    // Indexed by the value of the type, not by its position in kTypes, where customers come
    // second. The first name is null because defects take their text from the term above.
    static const char* const kNames[] = {nullptr, "Users", "User Groups", "Test Configs", "Customers"};
    for (const auto& [type, right] : kTypes) {
        if (rights == nullptr || !rights->HasRight(right)) continue;
        if (type == kReportRecordDefect)
            entries.InsertAt(-1, type, defects);
        else
            entries.InsertAt(-1, type, kNames[type]);
    }
}

void FillReportFilters(const CDBDoc* document, int32_t selected, CAXDropdownData& entries) {
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    // Without a lookup the list still offers the unfiltered choice, so the caller has something to
    // select.
    if (lookup == nullptr) {
        entries.InsertAt(-1, kChoiceNone, "Not Filtered");
        return;
    }
    // The document cannot be null here, since the lookup came from it.
    const int32_t user = document->GetCurrentUserId();
    lookup->FillFilterDropdown(entries, user, lookup->IsCustomer(user), selected, true);
}

}  // namespace ax::client

namespace {

QRadioButton* ReportTabRadio(QWidget* parent, int id, const char* text) {
    return Named(new QRadioButton(QString::fromLatin1(text), parent), id);
}

void SetReportTabMessage(CReportTab* tab, const std::string& text) {
    // Brings the tab to the front before the message, so the user sees the controls it refers to.
    if (CReportViewBase* view = tab->GetReportView()) view->SelectTabOfPage(tab);
    ShowMessage(text, kMbOk | kMbIconWarning);
}

}  // namespace

// ---------------------------------------------------------------- sorting

CReport_SortingTab::CReport_SortingTab(QWidget* parent) : CReportTab(parent) {
    setObjectName(ControlName(kTemplate));
    auto* layout = new QVBoxLayout(this);
    // Builds one sort column. Qt makes radio buttons exclusive within their parent, so each pair
    // needs its own group box; with a shared parent, choosing the primary order would uncheck the
    // secondary one.
    auto group = [&](int groupId, const char* title, QComboBox** box, int boxId, QRadioButton** up, int upId,
                     QRadioButton** down, int downId) {
        auto* frame = Named(new QGroupBox(QString::fromLatin1(title), this), groupId);
        auto* grid = new QGridLayout(frame);
        *box = Named(new QComboBox(frame), boxId);
        *up = ReportTabRadio(frame, upId, "Ascending");
        *down = ReportTabRadio(frame, downId, "Descending");
        grid->addWidget(*box, 0, 0, 1, 2);
        grid->addWidget(*up, 1, 0);
        grid->addWidget(*down, 1, 1);
        layout->addWidget(frame);
    };
    group(2340, "Primary Sort Column", &primary_, kPrimary, &primaryAscending_, kPrimaryAscending,
          &primaryDescending_, kPrimaryDescending);
    group(2342, "Secondary Sort Column", &secondary_, kSecondary, &secondaryAscending_, kSecondaryAscending,
          &secondaryDescending_, kSecondaryDescending);
    layout->addStretch(1);
    primaryAscending_->setChecked(true);
    secondaryAscending_->setChecked(true);
}

// Offers "<not set>" with id 0 and then the fields of the record kind. A kind code of 0 or a
// missing lookup leaves just the first entry.
void CReport_SortingTab::FillFieldList(int32_t kindOrField, QComboBox* list, int32_t currentId) {
    CAXDropdownData entries;
    entries.InsertAt(-1, 0, "<not set>");
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const int32_t kind = ReportRecordKindCode(kindOrField);
    if (lookup != nullptr && kind != 0) {
        CAXDropdownData fields;
        lookup->FillFieldChoices(kind, fields, false, false);
        for (int32_t i = 1; i <= fields.GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            fields.GetAt(i, &id, &text);
            // currentId exempts the selected field from the check for inactive events.
            if (OfferReportEventField(document_, id, id == currentId)) entries.InsertAt(-1, id, text);
        }
    }
    FillReportCombo(list, entries);
}

void CReport_SortingTab::FillSortFields(int32_t value) {
    // Read before the refill, because FillReportCombo empties the boxes. The ids only keep
    // selected event fields on offer; ClearFields below resets the selection itself.
    const int32_t primary = ReportComboId(primary_), secondary = ReportComboId(secondary_);
    FillFieldList(value, primary_, primary);
    FillFieldList(value, secondary_, secondary);
    sortValue_ = value;
    ClearFields();
    // Has to come after the refill, since the secondary controls depend on the number of entries.
    EnableForMode();
}

void CReport_SortingTab::OnReportOnChanged(int32_t value) {
    FillSortFields(value);
}

// Returns both columns to the first row in ascending order, or to no selection when a box is
// empty. The signals of both boxes are held back meanwhile.
void CReport_SortingTab::ClearFields() {
    const QSignalBlocker quietPrimary(primary_), quietSecondary(secondary_);
    primary_->setCurrentIndex(primary_->count() > 0 ? 0 : -1);
    secondary_->setCurrentIndex(secondary_->count() > 0 ? 0 : -1);
    primaryAscending_->setChecked(true);
    secondaryAscending_->setChecked(true);
}

// Selects the report's settings in lists that are already filled. A report without sorting leaves
// the controls as they are, apart from their enabled state.
void CReport_SortingTab::LoadFromReport(CReport* report) {
    const CReportSorting* sorting = report != nullptr ? report->GetSorting() : nullptr;
    if (sorting != nullptr) {
        // A saved field that is no longer offered falls back to id 0, "<not set>".
        if (!SelectReportComboId(primary_, sorting->m_primaryField)) SelectReportComboId(primary_, 0);
        if (!SelectReportComboId(secondary_, sorting->m_secondaryField)) SelectReportComboId(secondary_, 0);
        (sorting->m_primaryOrder == kSortAscending ? primaryAscending_ : primaryDescending_)
            ->setChecked(true);
        (sorting->m_secondaryOrder == kSortAscending ? secondaryAscending_ : secondaryDescending_)
            ->setChecked(true);
    }
    EnableForMode();
}

void CReport_SortingTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    primary_->setEnabled(writable);
    primaryAscending_->setEnabled(writable);
    primaryDescending_->setEnabled(writable);
    // "<not set>" and a single field leave nothing to sort by second.
    const bool second = writable && secondary_->count() >= 3;
    secondary_->setEnabled(second);
    secondaryAscending_->setEnabled(second);
    secondaryDescending_->setEnabled(second);
    // This holds in read-only mode as well. With "<not set>" and one field the box has two rows,
    // so its selection is dropped and SaveToReport stores the fallback id instead of a field.
    if (secondary_->count() < 3) {
        const QSignalBlocker quiet(secondary_);
        secondary_->setCurrentIndex(-1);
    }
}

int CReport_SortingTab::SaveToReport(CReport* report) {
    CReportSorting* sorting = report != nullptr ? report->GetSorting() : nullptr;
    if (sorting == nullptr) return 0;
    sorting->m_primaryField = ReportComboId(primary_);
    sorting->m_secondaryField = ReportComboId(secondary_);
    // Each pair has exactly one button checked, so testing the ascending one is enough.
    sorting->m_primaryOrder = primaryAscending_->isChecked() ? kSortAscending : kSortDescending;
    sorting->m_secondaryOrder = secondaryAscending_->isChecked() ? kSortAscending : kSortDescending;
    return 0;
}

// Id 0 means no field, so this refuses a second sort column without a first one. Choosing the same
// field in both columns is accepted.
bool CReport_SortingTab::Validate() {
    if (ReportComboId(secondary_) != 0 && ReportComboId(primary_) == 0) {
        SetReportTabMessage(
            this, "You must select a primary sort field if there is a secondary sort field specified.\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- field sorting

void CReport_DefectFieldSortingTab::FillFieldList(int32_t kindOrField, QComboBox* list, int32_t) {
    // Here kindOrField is a field id and the list holds that field's values. The current id is not
    // needed, because no entry is filtered by event.
    CAXDropdownData entries;
    FillReportFieldValues(document_ != nullptr ? document_->GetLookup() : nullptr, kindOrField, entries);
    FillReportCombo(list, entries);
}

void CReport_DefectFieldSortingTab::OnReportOnChanged(int32_t value) {
    // -1 marks that no field had been set yet, which tells the first call from a later change of
    // field.
    const int32_t previous = reportOnField_;
    reportOnField_ = value;
    CReport_SortingTab::OnReportOnChanged(value);
    if (previous != -1 && previous != value) {
        // Has to follow the base call, which selects the first row. After a real change of field
        // both boxes end without a selection, since the old values mean nothing for the new field;
        // the first call keeps the first row.
        const QSignalBlocker quietPrimary(primary_), quietSecondary(secondary_);
        primary_->setCurrentIndex(-1);
        secondary_->setCurrentIndex(-1);
    }
}

// Refills only when the change can affect the values of the field being sorted, which leaves the
// boxes alone for unrelated changes.
void CReport_DefectFieldSortingTab::OnLookupChange(uint32_t flags, CReport*) {
    if (LookupChangeTouchesReportField(document_ != nullptr ? document_->GetLookup() : nullptr,
                                       reportOnField_, flags))
        RefillSortLists();
}

void CReport_DefectFieldSortingTab::RefillSortLists() {
    // -1 stands for no selection, because 0 can be the id of a real entry. The ids are taken
    // before the refill empties the boxes.
    const int32_t primary = ReportComboId(primary_, -1), secondary = ReportComboId(secondary_, -1);
    FillFieldList(reportOnField_, primary_, primary);
    FillFieldList(reportOnField_, secondary_, secondary);
    // The two columns differ when their value has gone: the primary moves to the first row, the
    // secondary to no selection.
    if (!SelectReportComboId(primary_, primary)) primary_->setCurrentIndex(primary_->count() > 0 ? 0 : -1);
    if (secondary_->count() < 2 || !SelectReportComboId(secondary_, secondary)) {
        const QSignalBlocker quiet(secondary_);
        secondary_->setCurrentIndex(-1);
    }
    // May still drop the secondary selection: a box of two rows passes the test above but not the
    // minimum of three here.
    EnableForMode();
}

// ---------------------------------------------------------------- options

CReport_OptionsTab::CReport_OptionsTab(QWidget* parent) : CReportTab(parent) {
    auto* outer = new QVBoxLayout(this);
    grid_ = new QGridLayout();
    outer->addLayout(grid_);
    outer->addStretch(1);
    grid_->addWidget(Named(new QLabel(QStringLiteral("Stylesheet:"), this), kSheetLabel), 0, 0);
    box_ = Named(new QComboBox(this), kSheet);
    box_->setEditable(true);
    box_->setInsertPolicy(QComboBox::NoInsert);
    grid_->addWidget(box_, 0, 1);
    browse_ = Named(new QPushButton(QStringLiteral("Browse..."), this), kBrowse);
    grid_->addWidget(browse_, 0, 2);
    grid_->setColumnStretch(1, 1);
    // The text shows a chosen file's path; it cannot be edited by hand.
    box_->lineEdit()->setReadOnly(true);
    // Unlike activated, this signal also comes from changes made in code. Code that fills the box
    // or shows a sheet therefore blocks signals, or it would run OnSheetChosen and replace sheet_.
    connect(box_, &QComboBox::currentIndexChanged, this, [this](int index) { OnSheetChosen(index); });
    connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
}

// Looks up the report's default style sheet among those the lookup offers and returns a copy. The
// result is an empty sheet when there is no list, no default, or no offered sheet that matches.
CStyleSheet OfferedDefaultStyleSheet(const CAXLookup* lookup, const CReport& report) {
    CStyleSheet wanted;
    const CStyleSheetList* sheets = lookup != nullptr ? lookup->GetStyleSheetList(report.GetReportType()) : nullptr;
    if (sheets == nullptr || !report.GetDefaultStyleSheet(wanted)) return {};
    for (int32_t i = 1; i <= sheets->GetCount(); ++i) {
        const auto* sheet = static_cast<const CStyleSheet*>(sheets->GetItem(i));
        if (sheet == nullptr || sheet->m_name.Compare(wanted.m_name) != 0) continue;
        // For detail reports the name alone is not enough: the sheet must also be for the same
        // record type.
        if (report.GetReportType() == kReportTypeDetail && sheet->m_dataProvider != wanted.m_dataProvider) continue;
        return *sheet;
    }
    return {};
}

// Lists the sheets that fit the report kind and, for detail reports, the record type. recordType_
// therefore has to be current before the call.
void CReport_OptionsTab::FillSheets() {
    CAXDropdownData entries;
    entries.InsertAt(-1, 0, "<choose at run time>");
    const int32_t kind = view_ != nullptr ? view_->GetReportKind() : 0;
    const CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const CStyleSheetList* sheets = lookup != nullptr ? lookup->GetStyleSheetList(kind) : nullptr;
    for (int32_t i = 1; sheets != nullptr && i <= sheets->GetCount(); ++i) {
        const auto* sheet = static_cast<const CStyleSheet*>(sheets->GetItem(i));
        if (sheet == nullptr || (kind == kReportTypeDetail && sheet->m_dataProvider != recordType_)) continue;
        // The id is the position in the lookup's list, not the row. If sheets 1 and 3 fit, the ids
        // are 0, 1 and 3, and OnSheetChosen can use them directly.
        entries.InsertAt(-1, i, sheet->m_name);
    }
    // Position 1 is "<choose at run time>"; callers use ShowSheet afterwards to show the sheet
    // actually held.
    entries.SetSelectedIndex(1);
    FillReportCombo(box_, entries);
}

// Brings the box in line with sheet_. Signals are blocked, since OnSheetChosen calls this method
// and would otherwise be entered again.
void CReport_OptionsTab::ShowSheet() {
    const QSignalBlocker quiet(box_);
    if (sheet_.m_name.IsEmpty()) {
        box_->setCurrentIndex(box_->count() > 0 ? 0 : -1);
    } else if (sheet_.m_scope != kStyleScopeLocal) {
        // A project sheet that is no longer offered gives -1, and the text below then becomes
        // empty while sheet_ keeps its value.
        const int at = box_->findText(FromAnsi(sheet_.m_name.GetCString()));
        box_->setCurrentIndex(at);
    }
    // Set last, because changing the row also rewrites the edit text. A local file is shown by its
    // path, which is not among the entries.
    box_->setEditText(sheet_.m_scope == kStyleScopeLocal ? FromAnsi(sheet_.m_name.GetCString())
                                                         : box_->itemText(box_->currentIndex()));
}

void CReport_OptionsTab::OnSheetChosen(int index) {
    // Emptied first, so that an entry that leads to no sheet counts as a choice at run time.
    sheet_.Clear();
    const int32_t entry = index >= 0 ? box_->itemData(index).toInt() : 0;
    const CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const CStyleSheetList* sheets =
        lookup != nullptr && view_ != nullptr ? lookup->GetStyleSheetList(view_->GetReportKind()) : nullptr;
    // The lookup's list may have become shorter since the box was filled, so the stored position
    // is checked before use.
    if (entry > 0 && sheets != nullptr && entry <= sheets->GetCount())
        if (const auto* sheet = static_cast<const CStyleSheet*>(sheets->GetItem(entry))) sheet_ = *sheet;
    ShowSheet();
}

void CReport_OptionsTab::ClearFields() {
    sheet_.Clear();
    ShowSheet();
}

void CReport_OptionsTab::LoadFromReport(CReport* report) {
    FillSheets();
    sheet_.Clear();
    // The report's sheet is kept even if the lookup no longer offers it, so saving without a new
    // choice does not lose it.
    if (report != nullptr && !report->m_styleSheet.m_name.IsEmpty()) sheet_ = report->m_styleSheet;
    ShowSheet();
}

void CReport_OptionsTab::OnReportOnChanged(int32_t value) {
    // Other kinds of report offer the same sheets whatever they are on.
    if (view_ == nullptr || view_->GetReportKind() != kReportTypeDetail) return;
    recordType_ = value;
    FillSheets();
    // A sheet made for the new record type is kept. Otherwise the default for that type takes its
    // place; the temporary report serves only to carry the record type into that search.
    if (sheet_.m_dataProvider != value) {
        CDetailReport other;
        other.m_recordType = static_cast<int16_t>(value);
        sheet_ = OfferedDefaultStyleSheet(document_ != nullptr ? document_->GetLookup() : nullptr, other);
    }
    ShowSheet();
}

void CReport_OptionsTab::OnLookupChange(uint32_t flags, CReport*) {
    const int32_t kind = view_ != nullptr ? view_->GetReportKind() : 0;
    // Indexed by report kind, so kind 2 watches 0x400000. Entry 0 is a filler, as the range test
    // turns kind 0 away before the array is read.
    static const uint32_t kSheetBits[] = {0, 0x100000, 0x400000, 0x800000, 0x200000};
    if (kind < 1 || kind > 4 || (flags & kSheetBits[kind]) == 0) return;
    if (kind == kReportTypeDetail) {
        // Passing the same record type again refills the list and keeps a sheet that still fits
        // it.
        OnReportOnChanged(recordType_);
        return;
    }
    FillSheets();
    ShowSheet();
}

void CReport_OptionsTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    box_->setEnabled(writable);
    browse_->setEnabled(writable);
}

int CReport_OptionsTab::SaveToReport(CReport* report) {
    // The whole sheet is copied, an empty one included; that is how "<choose at run time>" is
    // stored.
    if (report != nullptr) report->m_styleSheet = sheet_;
    return 0;
}

void CReport_OptionsTab::Browse() {
    FileChoice choice;
    choice.title = "Select Report Stylesheet";
    choice.filters = {{"Report Stylesheets (*.xslt)", "*.xslt"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    std::string path = paths.front();
    // Adds the extension only if the file name has no dot. The search starts after the last slash,
    // so "/a.b/list" becomes "/a.b/list.xslt"; with no slash, npos + 1 wraps to 0 and the whole
    // text is searched.
    if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".xslt";
    // The file is examined in a separate object, and sheet_ changes only once the verdict is
    // known.
    CStyleSheet chosen;
    chosen.m_name.Assign(path.c_str());
    chosen.m_scope = kStyleScopeLocal;
    chosen.LoadAndClassify();
    const int32_t kind = view_ != nullptr ? view_->GetReportKind() : 0;
    const bool detailSheet = chosen.m_reportType == kReportTypeDetail;
    std::string refusal;
    // The kind of sheet is compared first, because the record type matters only if both the report
    // and the sheet are for details.
    if (kind == kReportTypeDetail && !detailSheet) {
        refusal = "The stylesheet selected is for a non-detail report.\nPlease select a stylesheet for a "
                  "detail report.\n";
    } else if (kind == kReportTypeDetail && chosen.m_dataProvider != recordType_) {
        static const std::pair<int32_t, const char*> kTypeNames[] = {
            {0, "%DFUP_L%"},  {1, "Users"},   {2, "User Groups"}, {3, "%TCFG_L%"},
            {4, "Customers"}, {8, "Filters"}, {9, "Reports"},     {10, "Workbook Tasks"}};
        CAXString name;
        for (const auto& [type, text] : kTypeNames)
            if (type == chosen.m_dataProvider) name = text;
        // Without a lookup the name keeps its token; a record type outside the table leaves the
        // name empty.
        if (CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr)
            lookup->ReplaceTerms(name);
        refusal = std::string("The stylesheet selected is for a detail report based on ") +
                  name.GetCString() + ".\nPlease select another stylesheet.\n";
    } else if (kind != kReportTypeDetail && detailSheet) {
        refusal = "The stylesheet selected is for a detail report.\nPlease select a stylesheet for a "
                  "non-detail report.\n";
    }
    if (!refusal.empty()) {
        ShowMessage(refusal + path + "\n", kMbOk | kMbIconWarning);
        // A refused file also removes the sheet held before, so the tab returns to "<choose at run
        // time>".
        sheet_.Clear();
    } else {
        sheet_ = chosen;
    }
    ShowSheet();
}

// ---------------------------------------------------------------- formatting

CReport_ColumnFormattingTab::CReport_ColumnFormattingTab(QWidget* parent) : CReportTab(parent) {
    setObjectName(ControlName(kTemplate));
    auto* layout = new QHBoxLayout(this);
    areas_ = Named(new QListWidget(this), kAreas);
    layout->addWidget(areas_, 1);
    auto* right = new QVBoxLayout();
    layout->addLayout(right, 2);
    fieldGroup_ = new QGroupBox(QStringLiteral("Field Settings"), this);
    tableGroup_ = new QGroupBox(QStringLiteral("Table Settings"), this);
    right->addWidget(fieldGroup_);
    right->addWidget(tableGroup_);
    right->addStretch(1);
    auto* fields = new QGridLayout(fieldGroup_);
    auto* table = new QGridLayout(tableGroup_);
    // The row number is read once, before anything is added, so that label, control and unit share
    // a row; adding the label would already raise rowCount.
    auto row = [](QGridLayout* grid, QWidget* owner, const char* label, QWidget* control, const char* unit) {
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(QString::fromLatin1(label), owner), r, 0);
        grid->addWidget(control, r, 1);
        if (unit != nullptr) grid->addWidget(new QLabel(QString::fromLatin1(unit), owner), r, 2);
    };
    // Only the color boxes are editable, since a color may be given as text that is not in the
    // list. NoInsert keeps such text out of the entries.
    auto combo = [](QWidget* owner, int id, bool editable) {
        auto* box = Named(new QComboBox(owner), id);
        box->setEditable(editable);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    };
    auto edit = [](QWidget* owner, int id) { return Named(new QLineEdit(owner), id); };
    row(fields, fieldGroup_, "Font:", font_ = combo(fieldGroup_, kFont, false), nullptr);
    row(fields, fieldGroup_, "Size:", size_ = edit(fieldGroup_, kSize), "pixels");
    row(fields, fieldGroup_, "Weight:", weight_ = combo(fieldGroup_, kWeight, false), nullptr);
    row(fields, fieldGroup_, "Color:", color_ = combo(fieldGroup_, kColor, true), nullptr);
    row(fields, fieldGroup_, "Background Color:", background_ = combo(fieldGroup_, kBackground, true),
        nullptr);
    row(fields, fieldGroup_, "Horiz Alignment:", horizontal_ = combo(fieldGroup_, kHorizontal, false),
        nullptr);
    row(fields, fieldGroup_, "Vert Alignment:", vertical_ = combo(fieldGroup_, kVertical, false), nullptr);
    row(fields, fieldGroup_, "Height:", height_ = edit(fieldGroup_, kHeight), "pixels");
    row(fields, fieldGroup_, "Width:", width_ = edit(fieldGroup_, kWidth), "pixels");
    row(table, tableGroup_, "Border Size:", border_ = edit(tableGroup_, kBorder), "pixels");
    row(table, tableGroup_, "Cell Padding:", padding_ = edit(tableGroup_, kPadding), "pixels");
    row(table, tableGroup_,
        "Background Color:", tableBackground_ = combo(tableGroup_, kTableBackground, true), nullptr);
    row(table, tableGroup_, "Cell Spacing:", spacing_ = edit(tableGroup_, kSpacing), "pixels");
    connect(areas_, &QListWidget::currentRowChanged, this, [this](int r) { OnAreaSelected(r); });
}

// Has to run before a format is loaded, because LoadFormat selects by id and finds nothing in
// empty boxes. Without a lookup the boxes stay as they are.
void CReport_ColumnFormattingTab::FillLookupLists() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    // Each box gets a fresh list, so entries do not carry over from one box to the next.
    auto fill = [](QComboBox* box, auto filler) {
        CAXDropdownData entries;
        filler(entries);
        FillReportCombo(box, entries);
    };
    fill(font_, [lookup](CAXDropdownData& d) { lookup->FillFontFamilies(d); });
    fill(weight_, [lookup](CAXDropdownData& d) { lookup->FillFontWeights(d); });
    fill(horizontal_, [lookup](CAXDropdownData& d) { lookup->FillHorizontalAlignments(d); });
    fill(vertical_, [lookup](CAXDropdownData& d) { lookup->FillVerticalAlignments(d); });
    for (QComboBox* box : {color_, background_, tableBackground_})
        fill(box, [lookup](CAXDropdownData& d) { lookup->FillColoursOrXsl(d); });
}

// Rebuilds the list with each area followed by its columns, indented. Both are formats in the same
// list: m_area is 0 for a column, and m_parentArea names the area it belongs to.
void CReport_ColumnFormattingTab::BuildAreaList() {
    const QSignalBlocker quiet(areas_);
    areas_->clear();
    // Dropped before anything else, so that no later save writes the controls into a format of the
    // earlier list.
    current_ = nullptr;
    currentRow_ = -1;
    CReportColumnFormatList* formats = view_ != nullptr ? view_->GetColumnFormats() : nullptr;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const int32_t kind = ReportRecordKindCode(recordType_);
    for (int32_t i = 1; formats != nullptr && i <= formats->GetCount(); ++i) {
        const CReportColumnFormat* area = formats->GetFormat(i);
        if (area == nullptr || area->IsDeleted() || area->m_area == 0 || area->m_area == kUseXsl) continue;
        CAXString name;
        area->GetAreaName(name);
        auto* item = new QListWidgetItem(FromAnsi(name.GetCString()), areas_);
        // Rows and formats do not run in step, so each row keeps its format's position, counted
        // from 1.
        item->setData(Qt::UserRole, i);
        // Columns may stand anywhere in the list, so it is searched again for each area. With area
        // 3000 at 1, area 4000 at 2 and a column of 3000 at 3, the rows refer to 1, 3 and 2.
        for (int32_t c = 1; c <= formats->GetCount(); ++c) {
            const CReportColumnFormat* column = formats->GetFormat(c);
            if (column == nullptr || column->IsDeleted() || column->m_area != 0 ||
                column->m_parentArea != area->m_area)
                continue;
            CAXString field;
            if (lookup != nullptr) lookup->GetFieldName(kind, column->m_fieldId, field, false);
            auto* line = new QListWidgetItem(QStringLiteral("\t") + FromAnsi(field.GetCString()), areas_);
            line->setData(Qt::UserRole, c);
        }
    }
    if (areas_->count() > 0) {
        // Signals are blocked here, so OnAreaSelected does not run; the row and its format are set
        // by hand. The list of formats cannot be null when there are rows.
        areas_->setCurrentRow(0);
        currentRow_ = 0;
        LoadFormat(formats->GetFormat(areas_->item(0)->data(Qt::UserRole).toInt()));
    } else {
        LoadFormat(nullptr);
    }
}

void CReport_ColumnFormattingTab::LoadFormat(CReportColumnFormat* format) {
    // current_ points to the view's own format, which SaveCurrentFormat later writes to. The
    // controls are filled from a copy, or from a default format when there is none.
    current_ = format;
    const CReportColumnFormat shown = format != nullptr ? *format : CReportColumnFormat();
    SelectReportComboId(font_, shown.m_fontFamily);
    SelectReportComboId(weight_, shown.m_fontWeight);
    SelectReportComboId(horizontal_, shown.m_horizontalAlign);
    SelectReportComboId(vertical_, shown.m_verticalAlign);
    auto text = [&](QLineEdit* edit, void (CReportColumnFormat::*get)(CAXString&) const) {
        CAXString value;
        (shown.*get)(value);
        edit->setText(FromAnsi(value.GetCString()));
    };
    text(size_, &CReportColumnFormat::GetFontSizeText);
    text(height_, &CReportColumnFormat::GetHeightText);
    text(width_, &CReportColumnFormat::GetWidthText);
    text(border_, &CReportColumnFormat::GetBorderSizeText);
    text(padding_, &CReportColumnFormat::GetCellPaddingText);
    text(spacing_, &CReportColumnFormat::GetCellSpacingText);
    auto colour = [&](QComboBox* box, void (CReportColumnFormat::*get)(CAXString&) const) {
        CAXString value;
        (shown.*get)(value);
        const QSignalBlocker quiet(box);
        // The row comes first, because selecting one rewrites the edit text. A color that is not
        // in the list gives -1 and then appears as free text.
        box->setCurrentIndex(box->findText(FromAnsi(value.GetCString())));
        box->setEditText(FromAnsi(value.GetCString()));
    };
    colour(color_, &CReportColumnFormat::GetFontColorText);
    colour(background_, &CReportColumnFormat::GetBackgroundColorText);
    colour(tableBackground_, &CReportColumnFormat::GetTableBackgroundColorText);
}

void CReport_ColumnFormattingTab::LoadFromReport(CReport* report) {
    // Only list reports carry the record type here; for others the last known type stays in use
    // for the column names.
    if (auto* list = dynamic_cast<CListReport*>(report)) recordType_ = list->m_recordType;
    BuildAreaList();
    EnableForMode();
}

void CReport_ColumnFormattingTab::OnReportOnChanged(int32_t value) {
    recordType_ = value;
    BuildAreaList();
    EnableForMode();
}

void CReport_ColumnFormattingTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    // Stays enabled in read-only mode, so the user can still look through the areas.
    areas_->setEnabled(true);
    // -1 lies outside both sets of areas, so without a format the controls are all disabled.
    const int32_t area = current_ != nullptr ? current_->m_area : -1;
    // Columns (0) have field settings, area 2000 has table settings only, and areas 1000 and 8000
    // have both. For area 4000 the font is enabled and the border size is not.
    const bool fieldAreas = area == 0 || area == 1000 || (area >= 3000 && area <= 8000);
    const bool tableAreas = area == 1000 || area == 2000 || area == 8000;
    for (QWidget* control : std::initializer_list<QWidget*>{font_, size_, weight_, color_, background_,
                                                            horizontal_, vertical_, height_, width_})
        control->setEnabled(writable && current_ != nullptr && fieldAreas);
    for (QWidget* control : std::initializer_list<QWidget*>{border_, padding_, tableBackground_, spacing_})
        control->setEnabled(writable && current_ != nullptr && tableAreas);
}

// Returns false on every path, so that Validate can report a problem and fail in one statement.
// The focus is set after the message box has closed.
bool CReport_ColumnFormattingTab::Refuse(const std::string& text, QWidget* control) {
    if (view_ != nullptr) view_->SelectTabOfPage(this);
    ShowMessage(text, kMbOk | kMbIconWarning);
    control->setFocus();
    return false;
}

// Checks the controls of the format on display and stops at the first problem. The other formats
// need no check, because OnAreaSelected does not leave one before it passes.
bool CReport_ColumnFormattingTab::Validate() {
    if (current_ == nullptr) return true;
    // The control must be a line edit or a combo box; the second cast is used unchecked when the
    // first one fails.
    auto textOf = [](const QWidget* control) {
        const auto* edit = dynamic_cast<const QLineEdit*>(control);
        const auto* box = dynamic_cast<const QComboBox*>(control);
        return CAXString(ToAnsi(edit != nullptr ? edit->text() : box->currentText()).c_str());
    };
    // An empty text and the "use XSL" text both mean that no value is given, so they skip the
    // range checks.
    auto free = [](const CAXString& text) {
        return text.IsEmpty() || text.Compare(CAXString(kUseXslText)) == 0;
    };
    auto valueMessage = [&](const QWidget* control) {
        return std::string("The value, ") + textOf(control).GetCString() +
               ", is not valid, please enter another value.";
    };
    auto colourMessage = [&](const QWidget* control) {
        return std::string("The color entered, ") + textOf(control).GetCString() + ", is not a valid color.";
    };
    auto colourOk = [&](const QComboBox* box) {
        const CAXString text = textOf(box);
        return free(text) || CReportColumnFormat::IsValidColorText(text);
    };
    if (!free(textOf(size_)) && !CReportColumnFormat::IsValidFontSizeText(textOf(size_)))
        return Refuse("You must enter a font size between 4 and 96.", size_);
    if (!colourOk(color_)) return Refuse(colourMessage(color_), color_);
    if (!colourOk(background_)) return Refuse(colourMessage(background_), background_);
    // Pairs each edit with its check, so that these three share one loop and one message.
    const std::pair<QLineEdit*, bool (*)(const CAXString&)> numbers[] = {
        {height_, &CReportColumnFormat::IsValidHeightText},
        {width_, &CReportColumnFormat::IsValidWidthText},
        {border_, &CReportColumnFormat::IsValidBorderSizeText}};
    for (const auto& [edit, valid] : numbers)
        if (!free(textOf(edit)) && !valid(textOf(edit))) return Refuse(valueMessage(edit), edit);
    if (!colourOk(tableBackground_)) return Refuse(colourMessage(tableBackground_), tableBackground_);
    if (!free(textOf(padding_)) && !CReportColumnFormat::IsValidCellPaddingText(textOf(padding_)))
        return Refuse(valueMessage(padding_), padding_);
    if (!free(textOf(spacing_)) && !CReportColumnFormat::IsValidCellSpacingText(textOf(spacing_)))
        return Refuse(valueMessage(spacing_), spacing_);
    return true;
}

// Writes the controls into the format on display. The texts are not checked here, so Validate has
// to pass first.
void CReport_ColumnFormattingTab::SaveCurrentFormat() {
    if (current_ == nullptr) return;
    auto text = [](const QString& value) { return CAXString(ToAnsi(value).c_str()); };
    // A box without a selection is stored as kUseXsl, not as the first entry.
    current_->m_fontFamily = static_cast<int16_t>(ReportComboId(font_, kUseXsl));
    current_->m_fontWeight = static_cast<int16_t>(ReportComboId(weight_, kUseXsl));
    current_->m_horizontalAlign = static_cast<int16_t>(ReportComboId(horizontal_, kUseXsl));
    current_->m_verticalAlign = static_cast<int16_t>(ReportComboId(vertical_, kUseXsl));
    current_->SetFontSizeText(text(size_->text()));
    current_->SetHeightText(text(height_->text()));
    current_->SetWidthText(text(width_->text()));
    current_->SetBorderSizeText(text(border_->text()));
    current_->SetCellPaddingText(text(padding_->text()));
    current_->SetCellSpacingText(text(spacing_->text()));
    current_->SetFontColorText(text(color_->currentText()));
    current_->SetBackgroundColorText(text(background_->currentText()));
    current_->SetTableBackgroundColorText(text(tableBackground_->currentText()));
}

int CReport_ColumnFormattingTab::SaveToReport(CReport*) {
    // The report passed in is not used: the values go through current_ into the view's formats.
    // Areas visited earlier were saved when they were left.
    SaveCurrentFormat();
    return 0;
}

void CReport_ColumnFormattingTab::OnAreaSelected(int row) {
    // selecting_ is set while this method moves the selection back itself; without it that move
    // would start another round of validation.
    if (selecting_ || row == currentRow_) return;
    if (!Validate()) {
        selecting_ = true;
        // The list has already moved when the signal arrives, so a refused change has to be undone
        // by selecting the old row again.
        areas_->setCurrentRow(currentRow_);
        selecting_ = false;
        return;
    }
    // Must come before LoadFormat, which moves current_ to the new format and overwrites the
    // controls.
    SaveCurrentFormat();
    CReportColumnFormatList* formats = view_ != nullptr ? view_->GetColumnFormats() : nullptr;
    currentRow_ = row;
    QListWidgetItem* item = areas_->item(row);
    // With row -1 there is no item, so the controls show a default format and current_ becomes
    // null.
    LoadFormat(formats != nullptr && item != nullptr ? formats->GetFormat(item->data(Qt::UserRole).toInt())
                                                     : nullptr);
    // Comes last, since which controls apply depends on the area of the format just loaded.
    EnableForMode();
}
