/*
 * Drives the tabs on which detail and list reports are set up, copying settings between the report
 * object and the widgets. The Report On tab holds the record type; a change there is noted in the
 * view and broadcast, and the options and sorting tabs show, hide or refill their controls from
 * the broadcast value. Detail choices stay in the widgets until SaveToReport, whereas adding,
 * removing or moving a list column changes the report at once. The options tabs decide by the
 * report's m_recordType whether a filter is stored, so the Report On tab has to save its type
 * before they save.
 */
#include "client/reports/report_list_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/shell/controls/check_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/report.h"

using namespace ax::client;

namespace {

// Item data role under which each row of the two field lists carries its field id; the row text is
// for display only.
constexpr int kListFieldId = Qt::UserRole;

// Rebuilds a field list from 1-based entries. Signals stay blocked throughout, so clearing and
// filling do not run the row-changed handler; a caller that needs the buttons updated has to set
// them itself.
void FillListFieldBox(QListWidget* list, const CAXDropdownData& entries) {
    const QSignalBlocker quiet(list);
    list->clear();
    for (int32_t i = 1; i <= entries.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        entries.GetAt(i, &id, &text);
        auto* item = new QListWidgetItem(FromAnsi(text.GetCString()), list);
        item->setData(kListFieldId, id);
    }
}

// The noted record type of the kind view as the record kind's type.
int32_t ViewRecordType(const CReportTab* tab) {
    // Without a view the answer is -1, which equals no record type, so comparisons with a real
    // type fail and the caller goes on with its work.
    return tab->GetReportView() != nullptr ? tab->GetReportView()->GetNotedRecordType() : -1;
}

}  // namespace

// ---------------------------------------------------------------- detail Report On

CDetailReport_ReportOnTab::CDetailReport_ReportOnTab(QWidget* parent) : CReportTab(parent) {
    // The radio buttons get no text here because their wording depends on the record type;
    // OnReportOnChanged supplies it.
    setObjectName(ControlName(kTemplate));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Report contains:"), this), 0, 0);
    types_ = Named(new QComboBox(this), kTypes);
    grid->addWidget(types_, 0, 1, 1, 2);
    all_ = Named(new QRadioButton(this), kAll);
    selected_ = Named(new QRadioButton(this), kSelected);
    grid->addWidget(all_, 1, 0);
    grid->addWidget(selected_, 1, 1);
    items_ = new CCheckableItemList(this);
    items_->setObjectName(ControlName(kItems));
    grid->addWidget(items_, 2, 0, 1, 3);
    tickAll_ = Named(new QPushButton(QStringLiteral("All"), this), kTickAll);
    tickNone_ = Named(new QPushButton(QStringLiteral("None"), this), kTickNone);
    grid->addWidget(tickAll_, 3, 1);
    grid->addWidget(tickNone_, 3, 2);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // Record types outside 1 to 4 have no items to pick, so these controls start hidden and appear
    // once such a type is announced.
    for (QWidget* hidden : std::initializer_list<QWidget*>{all_, selected_, items_, tickAll_, tickNone_})
        hidden->hide();
    // currentIndexChanged also fires when code moves the combo, which is why other methods block
    // it around setCurrentIndex. The radio buttons use clicked, which setChecked does not raise,
    // so loading a report does not run 131 or 132.
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int) { OnCommand(130); });
    connect(all_, &QRadioButton::clicked, this, [this] { OnCommand(131); });
    connect(selected_, &QRadioButton::clicked, this, [this] { OnCommand(132); });
    connect(tickAll_, &QPushButton::clicked, this, [this] { OnCommand(128); });
    connect(tickNone_, &QPushButton::clicked, this, [this] { OnCommand(129); });
}

void CDetailReport_ReportOnTab::FillLookupLists() {
    CAXDropdownData entries;
    FillReportRecordTypes(document_, entries);
    FillReportCombo(types_, entries);
}

void CDetailReport_ReportOnTab::OnCommand(int code) {
    switch (code) {
        case 130: RefillItems(); break;
        case 131:
        case 132:
            // Choosing "All" hides the item list with its two buttons but leaves the ticks alone,
            // so going back to "Selected" shows them as they were.
            for (QWidget* w : std::initializer_list<QWidget*>{items_, tickAll_, tickNone_})
                w->setVisible(code == 132);
            break;
        case 128: items_->CheckAll(); break;
        case 129: items_->UncheckAll(); break;
        default: break;
    }
}

// Brings the item list in line with the chosen record type and tells the other tabs. It reads the
// type from the combo, not from the report, and takes defects when nothing is chosen.
void CDetailReport_ReportOnTab::RefillItems() {
    const int32_t type = ReportComboId(types_, kReportRecordDefect);
    // Keeps the ticks when the type has not changed: with type 2 noted and groups already listed,
    // nothing is rebuilt or broadcast. ClearFields and LoadFromReport note -1 beforehand to get
    // past this test. For defects the list is empty, so the test does not stop them.
    if (type == ViewRecordType(this) && items_->GetCount() > 0) return;
    items_->DeleteAllItems();
    // The type is noted before it is broadcast, so a tab that asks the view during the broadcast
    // already gets the new one.
    if (view_ != nullptr) {
        view_->NoteRecordType(type);
        view_->BroadcastReportOn(type);
    }
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // Only types 1 to 4 list single records. For defects, type 0, the list stays empty and the
    // filter on the options tab narrows the report instead.
    if (type < 1 || type > 4 || lookup == nullptr) return;
    CAXListboxData records;
    lookup->FillListWithRecords(&records, ReportRecordKindCode(type), nullptr);
    items_->FillFromListboxData(&records, false, false);
}

// Sets up the radio buttons for the announced type. It does not fill the list; RefillItems does
// that.
void CDetailReport_ReportOnTab::OnReportOnChanged(int32_t value) {
    if (view_ != nullptr) view_->NoteRecordType(value);
    // This range check also keeps the index into the two text tables valid; their entry 0 is just
    // a filler so that the type can serve as index. Value 3, for example, gives "All Test Configs"
    // and "Selected Test Configs".
    if (value < 1 || value > 4) {
        for (QWidget* w : std::initializer_list<QWidget*>{items_, tickAll_, tickNone_, all_, selected_})
            w->hide();
        return;
    }
    static const char* const kAllTexts[] = {"", "All Users", "All User Groups", "All Test Configs",
                                            "All Customers"};
    static const char* const kSelectedTexts[] = {"", "Selected Users", "Selected User Groups",
                                                 "Selected Test Configs", "Selected Customers"};
    all_->setText(QString::fromLatin1(kAllTexts[value]));
    selected_->setText(QString::fromLatin1(kSelectedTexts[value]));
    all_->show();
    selected_->show();
    // Visibility follows the radio buttons, so a caller that changes them has to do so before
    // calling this method.
    for (QWidget* w : std::initializer_list<QWidget*>{items_, tickAll_, tickNone_})
        w->setVisible(!all_->isChecked());
}

// Returns to the first record type with all items. The combo is moved with its signal blocked, so
// the refill runs just once, through the explicit command at the end.
void CDetailReport_ReportOnTab::ClearFields() {
    all_->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{items_, tickAll_, tickNone_}) w->hide();
    {
        const QSignalBlocker quiet(types_);
        types_->setCurrentIndex(types_->count() > 0 ? 0 : -1);
    }
    // With -1 noted, the refill below cannot mistake the old list for a current one, even if the
    // type is the same as before.
    if (view_ != nullptr) view_->NoteRecordType(-1);
    OnCommand(130);
}

// When the combo does not offer defects, the report gets the type of the first entry offered. Only
// the report is changed here; the widgets stay as they are. With an empty combo there is no entry
// to take, so nothing happens.
void CDetailReport_ReportOnTab::Refresh() {
    // The report the record view holds now (the one loaded before may be gone).
    CReportView* owner = view_ != nullptr ? view_->GetRecordView() : nullptr;
    auto* report = dynamic_cast<CDetailReport*>(owner != nullptr ? owner->Report() : nullptr);
    const int32_t mode = GetMode();
    if (report == nullptr || (mode != 0 && mode != 3) || types_->count() == 0) return;
    if (types_->findData(kReportRecordDefect) < 0)
        report->m_recordType = static_cast<int16_t>(types_->itemData(0).toInt());
}

// Order matters here: the combo gets the type, the radio buttons are set, the list is filled for
// that type, and only then are the stored ids ticked, since ticking needs the rows to exist.
void CDetailReport_ReportOnTab::LoadFromReport(CReport* report) {
    auto* detail = dynamic_cast<CDetailReport*>(report);
    if (detail == nullptr) {
        EnableForMode();
        return;
    }
    // A type that the combo does not offer is replaced by the first entry, in the report as well
    // as on screen, so that the rest of the load works with one and the same type. If the combo is
    // empty, the report keeps its type.
    if (!SelectReportComboId(types_, detail->m_recordType) && types_->count() > 0) {
        const QSignalBlocker quiet(types_);
        types_->setCurrentIndex(0);
        detail->m_recordType = static_cast<int16_t>(types_->itemData(0).toInt());
    }
    const int32_t type = detail->m_recordType;
    ((type == 0 || detail->m_printAllItems != 0) ? all_ : selected_)->setChecked(true);
    // Forces a full refill: the list may still show the previous report's ticks, and for an equal
    // type RefillItems would otherwise leave them standing.
    if (view_ != nullptr) view_->NoteRecordType(-1);
    items_->DeleteAllItems();
    RefillItems();
    OnReportOnChanged(type);
    if (type >= 1 && type <= 4 && detail->m_printAllItems == 0) items_->CheckOnly(detail->m_selectedItems);
    EnableForMode();
}

// Rebuilds the item list after a change of the records it shows. Saving first puts the current
// ticks into the report, and the load then restores them from there; loading alone would bring
// back the older selection.
void CDetailReport_ReportOnTab::OnLookupChange(uint32_t flags, CReport* report) {
    const int32_t type = ReportComboId(types_, -1);
    // Each type watches its own bits: user groups (2) watch 0x2, test configs (3) watch 0x1, users
    // (1) and customers (4) watch 0x4 or 0x20000000. With type 3 shown, flags of 0x2 cause no
    // refill, while 0x3 does.
    const bool refill = (type == 2 && (flags & 0x2) != 0) || (type == 3 && (flags & 0x1) != 0) ||
                        ((type == 1 || type == 4) && (flags & (0x4 | 0x20000000)) != 0);
    if (!refill || report == nullptr) return;
    SaveToReport(report);
    LoadFromReport(report);
}

void CDetailReport_ReportOnTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    for (QWidget* w : std::initializer_list<QWidget*>{types_, all_, selected_, tickAll_, tickNone_})
        w->setEnabled(writable);
    // The list is not disabled like the other controls; only ticking by click is switched off, so
    // its rows can still be looked through.
    items_->SetClickToggles(writable);
}

// For defects the all-items flag and the selected ids keep their old values, since the radio
// buttons are hidden then. With "All" chosen the stored ids are likewise left alone and only the
// flag changes.
int CDetailReport_ReportOnTab::SaveToReport(CReport* report) {
    auto* detail = dynamic_cast<CDetailReport*>(report);
    if (detail == nullptr) return 0;
    const int32_t type = ReportComboId(types_, detail->m_recordType);
    detail->m_recordType = static_cast<int16_t>(type);
    if (type >= 1 && type <= 4) {
        detail->m_printAllItems = all_->isChecked() ? 1 : 0;
        if (detail->m_printAllItems == 0) items_->GetIdsByState(detail->m_selectedItems, true);
    }
    return 0;
}

// ---------------------------------------------------------------- detail options

CDetailReport_OptionTab::CDetailReport_OptionTab(QWidget* parent) : CReport_OptionsTab(parent) {
    setObjectName(ControlName(kTemplate));
    filterLabel_ = Named(new QLabel(QStringLiteral("Filter:"), this), kFilterLabel);
    filter_ = Named(new QComboBox(this), kFilter);
    separatePages_ =
        Named(new QCheckBox(QStringLiteral("Print items on separate pages"), this), kSeparatePages);
    Grid()->addWidget(filterLabel_, 1, 0);
    Grid()->addWidget(filter_, 1, 1);
    Grid()->addWidget(separatePages_, 2, 1);
}

// Refills the filter combo around the given filter id. If that leaves no entry current, the first
// one is taken, so the combo is without a choice only when it is empty.
void CDetailReport_OptionTab::FillFilters(int32_t selected) {
    CAXDropdownData entries;
    FillReportFilters(document_, selected, entries);
    FillReportCombo(filter_, entries);
    if (filter_->currentIndex() < 0 && filter_->count() > 0) filter_->setCurrentIndex(0);
}

void CDetailReport_OptionTab::ClearFields() {
    CReport_OptionsTab::ClearFields();
    separatePages_->setChecked(true);
    SelectReportComboId(filter_, 0);
}

// Only defect reports use a filter. Their own filter is selected and noted in the view; for other
// types the list is still filled, with the view's noted filter, but the combo is left without a
// choice.
void CDetailReport_OptionTab::LoadFromReport(CReport* report) {
    CReport_OptionsTab::LoadFromReport(report);
    auto* detail = dynamic_cast<CDetailReport*>(report);
    auto* view = dynamic_cast<CDetailReportView*>(view_);
    if (detail != nullptr) {
        separatePages_->setChecked(detail->m_printItemsOnSeparatePages != 0);
        if (detail->m_recordType == 0) {
            FillFilters(detail->m_filter);
            if (view != nullptr) view->NoteFilter(ReportComboId(filter_));
        } else {
            FillFilters(view != nullptr ? view->GetNotedFilter() : 0);
            // FillFilters may just have chosen an entry; the choice is removed again quietly,
            // without announcing a filter change.
            const QSignalBlocker quiet(filter_);
            filter_->setCurrentIndex(-1);
        }
    }
    EnableForMode();
}

int CDetailReport_OptionTab::SaveToReport(CReport* report) {
    CReport_OptionsTab::SaveToReport(report);
    auto* detail = dynamic_cast<CDetailReport*>(report);
    if (detail == nullptr) return 0;
    detail->m_printItemsOnSeparatePages = separatePages_->isChecked() ? 1 : 0;
    // A report on another record type keeps its m_filter untouched. The type tested is the one in
    // the report, not the one shown on the Report On tab.
    if (detail->m_recordType == 0) {
        detail->m_filter = ReportComboId(filter_);
        if (auto* view = dynamic_cast<CDetailReportView*>(view_)) view->NoteFilter(detail->m_filter);
    }
    return 0;
}

void CDetailReport_OptionTab::OnReportOnChanged(int32_t value) {
    if (view_ != nullptr) view_->NoteRecordType(value);
    CReport_OptionsTab::OnReportOnChanged(value);
    // The filter belongs to defects, type 0, so label and combo are hidden for the other types.
    filterLabel_->setVisible(value == 0);
    filter_->setVisible(value == 0);
}

void CDetailReport_OptionTab::OnLookupChange(uint32_t flags, CReport* report) {
    CReport_OptionsTab::OnLookupChange(flags, report);
    // Bit 0x8 leads to a refill of the filters. The present choice is passed in as the one to
    // select, so the user does not lose it; for other record types the hidden combo is left alone.
    if (ViewRecordType(this) == 0 && (flags & 0x8) != 0) FillFilters(ReportComboId(filter_));
}

void CDetailReport_OptionTab::EnableForMode() {
    CReport_OptionsTab::EnableForMode();
    filter_->setEnabled(!IsTabReadOnly());
    separatePages_->setEnabled(!IsTabReadOnly());
}

// ---------------------------------------------------------------- list Report On

CListReport_ReportOnTab::CListReport_ReportOnTab(QWidget* parent) : CReportTab(parent) {
    // Lays out the two field lists with the buttons between them. Both lists report row changes
    // under the same code, 1502, and are told apart by the control id passed along.
    setObjectName(ControlName(kTemplate));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Report contains:"), this), 0, 0);
    types_ = Named(new QComboBox(this), kTypes);
    grid->addWidget(types_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Available Fields:"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Fields in Report:"), this), 1, 2);
    available_ = Named(new QListWidget(this), kAvailable);
    inReport_ = Named(new QListWidget(this), kInReport);
    grid->addWidget(available_, 2, 0);
    grid->addWidget(inReport_, 2, 2);
    auto* buttons = new QVBoxLayout();
    add_ = Named(new QPushButton(QStringLiteral(">> Add >>"), this), kAdd);
    remove_ = Named(new QPushButton(QStringLiteral("Remove"), this), kRemove);
    up_ = Named(new QPushButton(QStringLiteral("Up"), this), kUp);
    down_ = Named(new QPushButton(QStringLiteral("Down"), this), kDown);
    buttons->addStretch(1);
    for (QPushButton* b : {add_, remove_, up_, down_}) buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 1);
    grid->setRowStretch(2, 1);
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int) { OnCommand(130); });
    connect(available_, &QListWidget::currentRowChanged, this, [this](int) { OnCommand(1502, kAvailable); });
    connect(inReport_, &QListWidget::currentRowChanged, this, [this](int) { OnCommand(1502, kInReport); });
    connect(add_, &QPushButton::clicked, this, [this] { OnCommand(550); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnCommand(551); });
    connect(up_, &QPushButton::clicked, this, [this] { OnCommand(552); });
    connect(down_, &QPushButton::clicked, this, [this] { OnCommand(553); });
}

void CListReport_ReportOnTab::FillLookupLists() {
    CAXDropdownData entries;
    FillReportRecordTypes(document_, entries);
    FillReportCombo(types_, entries);
    // The buttons act on a chosen row and there is none yet; command 1502 enables them when a row
    // is picked.
    for (QPushButton* b : {add_, remove_, up_, down_}) b->setEnabled(false);
}

// Rebuilds both lists from the report's columns: a field that is a column goes to the right-hand
// list, the others to the left-hand one if the user may be offered them. Without a report the
// right-hand list is empty.
void CListReport_ReportOnTab::FillLists() {
    const int32_t type = ReportComboId(types_, kReportRecordDefect);
    const int32_t kind = ReportRecordKindCode(type);
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    CAXDropdownData fields;
    if (lookup != nullptr) lookup->FillFieldChoices(kind, fields, false, false);
    const CAdvDynamicArray* columns = report_ != nullptr ? &report_->m_columns : nullptr;
    // IndexOfValue counts from 1, so 0 means that the id is not among the columns.
    auto holds = [columns](int32_t id) { return columns != nullptr && columns->IndexOfValue(id) != 0; };
    const CFieldSecurityList* security = document_ != nullptr ? document_->GetFieldSecurity() : nullptr;
    CAXDropdownData available, chosen;
    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        fields.GetAt(i, &id, &text);
        if (holds(id) || !OfferReportEventField(document_, id, false)) continue;
        // The built-in and custom defect fields that the user's group hides.
        const bool ownField = (static_cast<uint32_t>(id) >> 16) == 0 && (id <= 40 || id >= 300);
        // The test on field security is limited to ids whose upper 16 bits are zero and that are
        // at most 40 or at least 300. So 35 and 300 are checked, while 120 and 0x10005 are offered
        // without this check.
        if (type == kReportRecordDefect && ownField && security != nullptr && security->IsFieldHidden(id))
            continue;
        available.InsertAt(-1, id, text);
    }
    // Columns are listed in report order, and also when the field is no longer among the choices;
    // such a row has an empty text. Skipping it would make the rows differ from the report's
    // columns, on whose match the Up and Down commands rely.
    for (int32_t i = 1; columns != nullptr && i <= columns->GetCount(); ++i) {
        const int32_t id = columns->GetValueAt(i);
        CAXString text;
        if (const int32_t at = fields.FindId(id); at != 0) fields.GetAt(at, nullptr, &text);
        chosen.InsertAt(-1, id, text);
    }
    FillListFieldBox(available_, available);
    FillListFieldBox(inReport_, chosen);
}

// Switches the report to another record type and drops the settings tied to the old one. The reset
// has to come before FillLists, which reads the columns, and the lists have to be ready before the
// broadcast, because the sorting tab reads its fields from them.
void CListReport_ReportOnTab::ChangeRecordType() {
    const int32_t type = ReportComboId(types_, kReportRecordDefect);
    // LoadFromReport notes the report's type before it moves the combo, so a change signal raised
    // by that ends here instead of resetting the columns just loaded.
    if (report_ == nullptr || type == ViewRecordType(this)) return;
    report_->m_recordType = static_cast<int16_t>(type);
    report_->ResetRecordKindSettings();
    FillLists();
    if (view_ != nullptr) {
        view_->NoteRecordType(type);
        view_->BroadcastReportOn(type);
    }
}

// Carries out the buttons and selections of the tab. Edits are made in the report and on screen
// together, then broadcast so that the sorting tab offers the same fields.
void CListReport_ReportOnTab::OnCommand(int code, int listId) {
    const bool writable = editable_ && !IsTabReadOnly();
    auto selectedId = [](QListWidget* list) {
        QListWidgetItem* item = list->currentItem();
        return item != nullptr ? item->data(kListFieldId).toInt() : 0;
    };
    auto broadcast = [this] {
        if (view_ != nullptr) view_->BroadcastReportOn(ReportComboId(types_, kReportRecordDefect));
    };
    switch (code) {
        case 130: ChangeRecordType(); break;
        case 550: {
            QListWidgetItem* item = available_->currentItem();
            if (item == nullptr || report_ == nullptr || !writable) return;
            const int32_t id = item->data(kListFieldId).toInt();
            // The lists are touched only after the report has accepted the column.
            if (!report_->AddColumn(id)) return;
            const QString text = item->text();
            // Id and text were copied before this because the row is destroyed here: takeItem
            // hands the row over to the caller, who has to delete it.
            delete available_->takeItem(available_->row(item));
            auto* added = new QListWidgetItem(text, inReport_);
            added->setData(kListFieldId, id);
            {
                // Nothing is chosen afterwards: the next choice is the user's.
                const QSignalBlocker quiet(available_);
                available_->setCurrentRow(-1);
            }
            broadcast();
            // Taking the row out can move the current row and so enable Add through command 1502;
            // it is switched off last to undo that.
            add_->setEnabled(false);
            break;
        }
        case 551: {
            const int32_t id = selectedId(inReport_);
            if (id == 0 || report_ == nullptr || !writable) return;
            report_->RemoveColumn(id);
            // The full rebuild puts the removed field back among the available ones if it may
            // still be offered there. It runs with signals blocked, so the buttons are disabled by
            // hand afterwards.
            FillLists();
            up_->setEnabled(false);
            down_->setEnabled(false);
            remove_->setEnabled(false);
            broadcast();
            break;
        }
        case 552:
        case 553: {
            const int row = inReport_->currentRow();
            const int to = row + (code == 552 ? -1 : 1);
            // Moves past either end are refused: Up on row 0 gives -1, and Down on row 2 of three
            // rows gives 3.
            if (row < 0 || to < 0 || to >= inReport_->count() || report_ == nullptr || !writable) return;
            // The report is changed first, while the row is still in the list, because selectedId
            // reads the current item. The last argument is true for Down.
            report_->MoveColumn(selectedId(inReport_), code == 553);
            // Keeps the row handler quiet while the item is out of the list, so the buttons stay
            // as they were and the same field can be moved again.
            const QSignalBlocker quiet(inReport_);
            QListWidgetItem* item = inReport_->takeItem(row);
            inReport_->insertItem(to, item);
            inReport_->setCurrentRow(to);
            broadcast();
            break;
        }
        case 1502:
            // A choice in one list disables the button that acts on the other: Add is off while a
            // report field is picked, Remove while an available one is.
            if (listId == kInReport) {
                const bool chosen = inReport_->currentItem() != nullptr && writable;
                for (QPushButton* b : {up_, down_, remove_}) b->setEnabled(chosen);
                add_->setEnabled(false);
            } else {
                add_->setEnabled(available_->currentItem() != nullptr && writable);
                remove_->setEnabled(false);
            }
            break;
        default: break;
    }
}

// Appends the fields in the order shown, taken from the rows and not from the report. Entries
// already in the output stay in front.
void CListReport_ReportOnTab::FieldsInReport(CAXDropdownData& out) const {
    for (int r = 0; r < inReport_->count(); ++r)
        out.InsertAt(-1, inReport_->item(r)->data(kListFieldId).toInt(),
                     ToAnsi(inReport_->item(r)->text()).c_str());
}

// Letting go of the report makes the add, remove and move commands do nothing until the next load.
// The signal is blocked because moving the combo is not a change of type by the user here.
void CListReport_ReportOnTab::ClearFields() {
    report_ = nullptr;
    const QSignalBlocker quiet(types_);
    types_->setCurrentIndex(types_->count() > 0 ? 0 : -1);
}

void CListReport_ReportOnTab::LoadFromReport(CReport* report) {
    report_ = dynamic_cast<CListReport*>(report);
    if (report_ != nullptr) {
        if (view_ != nullptr) view_->NoteRecordType(report_->m_recordType);
        if (!SelectReportComboId(types_, report_->m_recordType) && types_->count() > 0) {
            const QSignalBlocker quiet(types_);
            types_->setCurrentIndex(0);
        }
        // The lists come before the broadcast, since the sorting tab builds its choices from the
        // rows filled here.
        FillLists();
        if (view_ != nullptr) view_->BroadcastReportOn(ReportComboId(types_, kReportRecordDefect));
    }
    EnableForMode();
}

// When the tab becomes writable, the four buttons are not enabled here; they wait for a row to be
// chosen.
void CListReport_ReportOnTab::EnableForMode() {
    const bool readOnly = IsTabReadOnly();
    types_->setEnabled(!readOnly);
    editable_ = !readOnly;
    if (readOnly)
        for (QPushButton* b : {add_, remove_, up_, down_}) b->setEnabled(false);
}

// Only the type is left to store, as the columns were already changed in the report by each
// command.
int CListReport_ReportOnTab::SaveToReport(CReport* report) {
    if (auto* list = dynamic_cast<CListReport*>(report))
        list->m_recordType = static_cast<int16_t>(ReportComboId(types_, list->m_recordType));
    return 0;
}

// Refuses a report without columns. The tab is brought to the front before the message, so the
// user sees the list it speaks of.
bool CListReport_ReportOnTab::Validate() {
    if (inReport_->count() > 0) return true;
    if (view_ != nullptr) view_->SelectTabOfPage(this);
    ShowMessage("You must add at least one field to the 'Fields in report' list to save this report.",
                kMbOk | kMbIconWarning);
    return false;
}

// ---------------------------------------------------------------- list options

CListReport_OptionTab::CListReport_OptionTab(QWidget* parent) : CReport_OptionsTab(parent) {
    setObjectName(ControlName(kTemplate));
    filterLabel_ = Named(new QLabel(QStringLiteral("Filter:"), this), kFilterLabel);
    filter_ = Named(new QComboBox(this), kFilter);
    perPage_ = Named(new QLineEdit(this), kRecordsPerPage);
    Grid()->addWidget(filterLabel_, 1, 0);
    Grid()->addWidget(filter_, 1, 1);
    Grid()->addWidget(new QLabel(QStringLiteral("Records per printed page:"), this), 2, 0);
    Grid()->addWidget(perPage_, 2, 1);
}

void CListReport_OptionTab::ClearFields() {
    CReport_OptionsTab::ClearFields();
    notedFilter_ = 0;
    SelectReportComboId(filter_, 0);
    perPage_->clear();
}

void CListReport_OptionTab::LoadFromReport(CReport* report) {
    CReport_OptionsTab::LoadFromReport(report);
    auto* list = dynamic_cast<CListReport*>(report);
    if (list == nullptr) return;
    // A filter counts only for defect reports; for other types the list is filled as for filter 0.
    notedFilter_ = list->m_recordType == 0 ? list->m_filter : 0;
    CAXDropdownData entries;
    FillReportFilters(document_, notedFilter_, entries);
    FillReportCombo(filter_, entries);
    if (filter_->currentIndex() < 0 && filter_->count() > 0) {
        const QSignalBlocker quiet(filter_);
        filter_->setCurrentIndex(0);
    }
    CAXString pages;
    list->GetRecordsPerPageText(pages);
    perPage_->setText(FromAnsi(pages.GetCString()));
    EnableForMode();
}

int CListReport_OptionTab::SaveToReport(CReport* report) {
    CReport_OptionsTab::SaveToReport(report);
    auto* list = dynamic_cast<CListReport*>(report);
    if (list == nullptr) return 0;
    // Unlike the detail options, saving a report on another record type sets its filter to 0, so
    // no old defect filter stays behind.
    list->m_filter = list->m_recordType == 0 ? ReportComboId(filter_) : 0;
    list->SetRecordsPerPageText(CAXString(ToAnsi(perPage_->text()).c_str()));
    return 0;
}

void CListReport_OptionTab::OnReportOnChanged(int32_t value) {
    CReport_OptionsTab::OnReportOnChanged(value);
    recordTypeShown_ = value;
    filterLabel_->setVisible(value == 0);
    filter_->setVisible(value == 0);
    if (value != 0) notedFilter_ = 0;
}

void CListReport_OptionTab::EnableForMode() {
    CReport_OptionsTab::EnableForMode();
    filter_->setEnabled(!IsTabReadOnly());
}

// ---------------------------------------------------------------- list sorting

void CListReport_SortingTab::FillFieldList(int32_t, QComboBox* list, int32_t) {
    CAXDropdownData entries;
    // Id 0 stands first and means no sorting by a field. After it come only the fields now in the
    // report, so the user cannot pick a sort field that is not a column.
    entries.InsertAt(-1, 0, "<not set>");
    if (auto* view = dynamic_cast<CListReportView*>(view_); view != nullptr && view->ReportOnTab() != nullptr)
        view->ReportOnTab()->FieldsInReport(entries);
    FillReportCombo(list, entries);
}

// Both choices are read before the combos are rebuilt, as filling replaces the entries. If the
// type is unchanged, for example after a column was added, the choices are selected again by id;
// with a new type, say from 0 to 2, the old ids no longer apply and the fields are cleared.
void CListReport_SortingTab::OnReportOnChanged(int32_t value) {
    const int32_t primary = ReportComboId(primary_, -1), secondary = ReportComboId(secondary_, -1);
    FillFieldList(value, primary_, primary);
    FillFieldList(value, secondary_, secondary);
    if (value == notedType_) {
        SelectReportComboId(primary_, primary);
        SelectReportComboId(secondary_, secondary);
    } else {
        notedType_ = value;
        ClearFields();
    }
    EnableForMode();
}

// ---------------------------------------------------------------- views

void CDetailReportView::InitializeView() {
    CReportViewBase::InitializeView();
    AddTab(new CDetailReport_ReportOnTab(), CDetailReport_ReportOnTab::kTemplate, "Report On");
    AddTab(new CDetailReport_OptionTab(), CDetailReport_OptionTab::kTemplate, "Options");
    AddTab(new CReport_SortingTab(), CReport_SortingTab::kTemplate, "Sorting");
}

// The kind passed in is ignored; this view always attaches as a detail report.
void CDetailReportView::Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t) {
    CReportViewBase::Attach(document, mode, readOnly, kReportTypeDetail);
    if (owner_ != nullptr) owner_->SetKindHelpTopic("Create_detail.html");
}

void CDetailReportView::ClearFields() {
    // No record type is noted before the base class clears, so the type of the earlier report does
    // not linger.
    recordType_ = -1;
    CReportViewBase::ClearFields();
}

void CListReportView::InitializeView() {
    CReportViewBase::InitializeView();
    // The tab is also kept in a member because the sorting tab asks the view for it to learn the
    // fields in the report.
    reportOn_ = new CListReport_ReportOnTab();
    AddTab(reportOn_, CListReport_ReportOnTab::kTemplate, "Report On");
    AddTab(new CListReport_OptionTab(), CListReport_OptionTab::kTemplate, "Options");
    AddTab(new CListReport_SortingTab(), CReport_SortingTab::kTemplate, "Sorting");
    AddTab(new CReport_ColumnFormattingTab(), CReport_ColumnFormattingTab::kTemplate, "Formatting");
}

void CListReportView::Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t) {
    CReportViewBase::Attach(document, mode, readOnly, kReportTypeList);
    if (owner_ != nullptr) owner_->SetKindHelpTopic("Create_list.html");
}

void CListReportView::LoadFromReport(CReport* report) {
    // Set before the base class loads, so that code reached by the load finds the formats of the
    // new report and not those of the previous one. Without a report the pointer is null.
    formats_ = report != nullptr ? report->GetColumnFormats() : nullptr;
    CReportViewBase::LoadFromReport(report);
}

void CListReportView::ClearFields() {
    recordType_ = -1;
    CReportViewBase::ClearFields();
}
