/*
 * Lets the user pick a field and edit the restriction on it, with one editor widget for each kind
 * of restriction. Setup, which must run first, keeps a clone of the given restriction; DoModal
 * fills the field list and shows the editor that suits the chosen field. On OK the editor makes a
 * new restriction, fills it from its controls and returns a validation code, and the caller then
 * takes the result over. The editor base holds the include/exclude choice and the text boxes, and
 * derived editors add their own controls.
 */
#include "client/records/filters/restriction_dialog.h"

#include <cstdio>
#include <cstdlib>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/date_range.h"
#include "model/defect_filter.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/restriction.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

// A missing document and a document without a lookup look the same to callers: both give null, and
// each caller has its own way to go on without it.
CAXLookup* LookupOf(CDBDoc* document) {
    return document != nullptr ? document->GetLookup() : nullptr;
}

// Gives null when the widget has no grid layout; the callers use the result unchecked, so they
// rely on the grid that the editor base's constructor puts on its body.
QGridLayout* Grid(QWidget* body) {
    return dynamic_cast<QGridLayout*>(body->layout());
}

// The user fields among the defect's own fields.
bool IsUserField(int32_t number) {
    // These are numbers from the low half of a field id. BuildItems asks here only when the high
    // half is zero and tests event fields on its own, so a number added here has no effect on
    // those.
    switch (number) {
        case 9: case 28: case 51: case 53: case 101: case 102: case 104: return true;
        default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- editor base

CFilterSubView::CFilterSubView(int templateId, const char* includeText, const char* excludeText, QWidget* parent)
    : QWidget(parent) {
    setObjectName(ControlName(templateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // These two radios are children of the editor itself, while derived editors put theirs on the
    // body. Qt makes radios exclusive among siblings, so a choice in the body does not clear
    // include or exclude.
    include_ = Named(new QRadioButton(QString::fromLatin1(includeText), this), 1018);
    exclude_ = Named(new QRadioButton(QString::fromLatin1(excludeText), this), 1633);
    layout->addWidget(include_);
    layout->addWidget(exclude_);
    body_ = new QWidget(this);
    // A layout made with a widget as its parent installs itself there. Grid() finds it from now
    // on, so this has to come before the margins are set and before a derived constructor adds
    // controls.
    new QGridLayout(body_);
    Grid(body_)->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(body_);
    layout->addStretch(1);
    include_->setChecked(true);
}

// Ownership of the returned object passes to the caller, also when the code is not 0, so a refused
// restriction still has to be freed. Code 6 goes with a null result. FillRestriction casts without
// a check, so NewRestriction must return the type that the same editor fills.
CFieldRestriction* CFilterSubView::CreateRestriction(int32_t* code) {
    CFieldRestriction* restriction = NewRestriction();
    if (restriction == nullptr) {
        *code = 6;
        return nullptr;
    }
    *code = FillRestriction(*restriction);
    return restriction;
}

void CFilterSubView::SetReadOnly(bool readOnly) {
    include_->setEnabled(!readOnly);
    exclude_->setEnabled(!readOnly);
    for (QLineEdit* input : textInputs_) input->setEnabled(!readOnly);
}

// Keeps what later calls need: the version range reads the document's lookup when it validates,
// and the date range looks at the mode whenever its choice changes.
void CFilterSubView::Attach(CDBDoc* document, int32_t mode) {
    document_ = document;
    mode_ = mode;
}

// The text boxes end up disabled as well as empty. Initialize does not enable them again;
// SetReadOnly(false) does.
void CFilterSubView::Reset() {
    include_->setChecked(true);
    for (QLineEdit* input : textInputs_) {
        input->clear();
        input->setEnabled(false);
    }
}

// Derived editors load their own controls first and then call this, so the lock for view mode
// comes last. With no restriction the radio stays as it was, which in a new editor is include.
void CFilterSubView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    Attach(document, mode);
    if (restriction != nullptr) SetExcludeFrom(*restriction);
    if (mode == kRestrictionView) SetReadOnly(true);
}

// The label goes into the column before the box, so a labelled box needs column 1 or higher:
// "From" with its box in column 1 stands in column 0, "to" with its box in column 3 stands in
// column 2. Boxes added here also join the list that SetReadOnly and Reset go through; others must
// be handled by their own view.
void CFilterSubView::AddTextInput(QLineEdit* input, int id, int row, int column, const char* label) {
    Named(input, id);
    if (label != nullptr) Grid(Body())->addWidget(new QLabel(QString::fromLatin1(label), Body()), row, column - 1);
    Grid(Body())->addWidget(input, row, column);
    textInputs_.push_back(input);
}

void CFilterSubView::SetExcludeFrom(const CFieldRestriction& restriction) {
    (restriction.m_exclude != 0 ? exclude_ : include_)->setChecked(true);
}

uint8_t CFilterSubView::Exclude() const {
    return exclude_->isChecked() ? 1 : 0;
}

// Codes 1 to 4 share one text and 5 is the empty check list. The rest, including the 6 for an
// editor that made no restriction, fall to the last text.
const char* CFilterSubView::ValidationText(int32_t code) {
    if (code >= 1 && code <= 4) return "The restriction data is invalid.";
    if (code == 5) return "At least one item must be selected in the check list.";
    return "An unknown error occurred.";
}

void CFilterSubView::ShowValidationError(int32_t code) {
    ShowMessage(ValidationText(code), kMbOk | kMbIconWarning);
}

// ---------------------------------------------------------------- integer range

CFilterIntRangeView::CFilterIntRangeView(QWidget* parent)
    : CFilterSubView(212, "Is within the range:", "Is not within the range", parent) {
    from_ = new CAXEdit(Body());
    to_ = new CAXEdit(Body());
    // A bound is a whole number from 0 up; an empty one is no bound.
    for (CAXEdit* edit : {from_, to_}) edit->SetNumberRule(NumberRule::Whole(0, 2147483647));
    from_->SetFieldName("From");
    to_->SetFieldName("To");
    AddTextInput(from_, 1210, 0, 1, "From");
    AddTextInput(to_, 1211, 0, 3, "to");
}

// A negative bound is shown as an empty box, while 0 is a real bound and is shown. A range of -1
// to 20 thus appears as an empty "From" and "20", and FillRestriction turns the empty box back
// into kNoBound.
void CFilterIntRangeView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    if (const auto* range = dynamic_cast<const CIntRangeRestriction*>(restriction)) {
        from_->setText(range->m_low < 0 ? QString() : QString::number(range->m_low));
        to_->setText(range->m_high < 0 ? QString() : QString::number(range->m_high));
    }
    CFilterSubView::Initialize(document, mode, restriction);
}

int32_t CFilterIntRangeView::FillRestriction(CFieldRestriction& restriction) {
    auto& range = static_cast<CIntRangeRestriction&>(restriction);
    // The dialog's OK has read both boxes whole (CheckTypedFields).
    auto read = [](const CAXEdit* edit) {
        // An empty box and one that cannot be read both give kNoBound. The check on OK is what
        // keeps a mistyped number from passing for a missing bound.
        const NumberReading bound = edit->ReadNumber();
        return bound.Readable() && !bound.empty ? static_cast<int32_t>(bound.whole) : CIntRangeRestriction::kNoBound;
    };
    range.m_low = read(from_);
    range.m_high = read(to_);
    range.m_exclude = Exclude();
    return range.GetValidationError();
}

// ---------------------------------------------------------------- decimal range

CFilterDoubleRangeView::CFilterDoubleRangeView(QWidget* parent)
    : CFilterSubView(212, "Is within the range:", "Is not within the range", parent) {
    from_ = new CAXEdit(Body());
    to_ = new CAXEdit(Body());
    // A bound is a number from 0 up; an empty one is no bound.
    for (CAXEdit* edit : {from_, to_}) edit->SetNumberRule(NumberRule::Decimal(0));
    from_->SetFieldName("From");
    to_->SetFieldName("To");
    AddTextInput(from_, 1210, 0, 1, "From");
    AddTextInput(to_, 1211, 0, 3, "to");
}

void CFilterDoubleRangeView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    if (const auto* range = dynamic_cast<const CDoubleRangeRestriction*>(restriction)) {
        CAXLookup* lookup = LookupOf(document);
        auto show = [lookup](QLineEdit* edit, double value) {
            // Negative stands for no bound, as in the whole-number editor, and leaves the box
            // empty.
            if (value < 0) {
                edit->clear();
                return;
            }
            CAXString text;
            if (lookup != nullptr) {
                AXFieldValue field{};
                field.decimal = value;
                lookup->FormatValue(text, field, 4, false);
            } else {
                // Without a lookup the number gets two decimals in a width of five, so 3.5 becomes
                // " 3.50". The trim below takes the padding off in both cases.
                text.Format(64, "%5.2lf", value);
            }
            edit->setText(FromAnsi(StdString(text)).trimmed());
        };
        show(from_, range->m_low);
        show(to_, range->m_high);
    }
    CFilterSubView::Initialize(document, mode, restriction);
}

int32_t CFilterDoubleRangeView::FillRestriction(CFieldRestriction& restriction) {
    auto& range = static_cast<CDoubleRangeRestriction&>(restriction);
    // The dialog's OK has read both boxes whole (CheckTypedFields).
    auto read = [](const CAXEdit* edit) {
        // Takes the decimal value of the reading, where the whole-number editor takes its whole
        // part; otherwise the two read their boxes alike.
        const NumberReading bound = edit->ReadNumber();
        return bound.Readable() && !bound.empty ? bound.value : CDoubleRangeRestriction::kNoBound;
    };
    range.m_low = read(from_);
    range.m_high = read(to_);
    range.m_exclude = Exclude();
    return range.GetValidationError();
}

// ---------------------------------------------------------------- contains

CFilterTextContainsView::CFilterTextContainsView(QWidget* parent)
    : CFilterSubView(214, "Contains the following:", "Does not contain the following:", parent) {
    text_ = new QLineEdit(Body());
    AddTextInput(text_, 1217, 0, 0);
}

void CFilterTextContainsView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    if (const auto* contains = dynamic_cast<const CStringContainsRestriction*>(restriction))
        text_->setText(FromAnsi(StdString(contains->m_search)));
    CFilterSubView::Initialize(document, mode, restriction);
}

// Returns 0 whatever was typed, so an empty search text is accepted too.
int32_t CFilterTextContainsView::FillRestriction(CFieldRestriction& restriction) {
    auto& contains = static_cast<CStringContainsRestriction&>(restriction);
    contains.m_search.Assign(ToAnsi(text_->text()).c_str());
    contains.m_exclude = Exclude();
    return 0;
}

// ---------------------------------------------------------------- text range

CFilterStringRangeView::CFilterStringRangeView(QWidget* parent)
    : CFilterSubView(216, "Is within the version range", "Is not within the version range:", parent) {
    from_ = new QLineEdit(Body());
    to_ = new QLineEdit(Body());
    AddTextInput(from_, 1230, 0, 1, "From");
    AddTextInput(to_, 1231, 1, 1, "through");
}

void CFilterStringRangeView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    if (const auto* range = dynamic_cast<const CStringRangeRestriction*>(restriction)) {
        from_->setText(FromAnsi(StdString(range->m_from)));
        to_->setText(FromAnsi(StdString(range->m_through)));
    }
    CFilterSubView::Initialize(document, mode, restriction);
}

int32_t CFilterStringRangeView::FillRestriction(CFieldRestriction& restriction) {
    auto& range = static_cast<CStringRangeRestriction&>(restriction);
    range.m_from.Assign(ToAnsi(from_->text()).c_str());
    range.m_through.Assign(ToAnsi(to_->text()).c_str());
    range.m_exclude = Exclude();
    // With natural version order the check is made here, because the comparison depends on a
    // lookup option. Two empty ends are refused, one empty end leaves the range open on that side,
    // and two filled ends are refused when the first sorts after the second. Without a lookup or
    // the option, the restriction's own check decides.
    const CAXLookup* lookup = LookupOf(document_);
    if (lookup != nullptr && lookup->m_naturalVersionOrder != 0) {
        if (range.m_from.IsEmpty() && range.m_through.IsEmpty()) return kRestrictionBadStringRange;
        if (range.m_from.IsEmpty() || range.m_through.IsEmpty()) return kRestrictionValid;
        return CompareNatural(range.m_from.GetCString(), range.m_through.GetCString()) > 0 ? kRestrictionBadStringRange
                                                                                           : kRestrictionValid;
    }
    return range.GetValidationError();
}

// ---------------------------------------------------------------- items

CFilterItemsView::CFilterItemsView(QWidget* parent)
    : CFilterSubView(215, "Contains the following items:", "Does not contain the following items:", parent) {
    list_ = Named(new CCheckableItemList(Body()), 1223);
    list_->setMinimumHeight(140);
    all_ = Named(new QPushButton(QStringLiteral("All"), Body()), 1224);
    none_ = Named(new QPushButton(QStringLiteral("None"), Body()), 1225);
    // The list spans three rows so that the two buttons can stand beside it in rows 0 and 1 and
    // leave the third row free.
    Grid(Body())->addWidget(list_, 0, 0, 3, 1);
    Grid(Body())->addWidget(all_, 0, 1);
    Grid(Body())->addWidget(none_, 1, 1);
    connect(all_, &QPushButton::clicked, this, [this] { list_->CheckAll(); });
    connect(none_, &QPushButton::clicked, this, [this] { list_->UncheckAll(); });
}

// The old rows go first, so a second call replaces the list. The ticks come in with the data,
// which makes this the place where an existing restriction's items become visible.
void CFilterItemsView::SetItems(const CAXListboxData& items) {
    list_->DeleteAllItems();
    list_->FillFromListboxData(&items, false, false);
}

// Loads no items from the restriction: SelectField has already put them into the list, ticked,
// through SetItems. Only the include/exclude choice and the view mode are left to apply.
void CFilterItemsView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    CFilterSubView::Initialize(document, mode, restriction);
}

int32_t CFilterItemsView::FillRestriction(CFieldRestriction& restriction) {
    auto& items = static_cast<CItemsRestriction&>(restriction);
    // Collects the ids of the ticked rows into a new array and hands it to the restriction; it is
    // not freed here.
    auto* ids = new CAdvDynamicArray();
    list_->GetIdsByState(*ids, true);
    items.SetItemIds(ids);
    items.m_exclude = Exclude();
    return items.GetValidationError();
}

// The buttons are locked along with the list, since their handlers tick and untick rows by code
// and would still change a list that is merely disabled.
void CFilterItemsView::SetReadOnly(bool readOnly) {
    CFilterSubView::SetReadOnly(readOnly);
    list_->setEnabled(!readOnly);
    all_->setEnabled(!readOnly);
    none_->setEnabled(!readOnly);
}

void CFilterItemsView::Reset() {
    CFilterSubView::Reset();
    list_->DeleteAllItems();
    list_->setEnabled(false);
}

// ---------------------------------------------------------------- two states

CFilterBistateRadioView::CFilterBistateRadioView(QWidget* parent) : CFilterSubView(217, "", "", parent) {}

// The radios are built without text because the wording depends on the field. SelectField supplies
// it before it shows the editor.
void CFilterBistateRadioView::SetLabels(const std::string& first, const std::string& second) {
    include_->setText(FromAnsi(first));
    exclude_->setText(FromAnsi(second));
}

void CFilterBistateRadioView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    include_->setChecked(true);
    CFilterSubView::Initialize(document, mode, restriction);
}

// The whole answer is in m_exclude: the first label stands for 0 and the second for 1. For a field
// labelled "Open" and "Closed", choosing "Closed" stores 1.
int32_t CFilterBistateRadioView::FillRestriction(CFieldRestriction& restriction) {
    restriction.m_exclude = Exclude();
    return 0;
}

// ---------------------------------------------------------------- date range

CFilterDateRangeView::CFilterDateRangeView(QWidget* parent)
    : CFilterSubView(218, "Meets the following dates:", "Does not meet the following dates:", parent) {
    QGridLayout* grid = Grid(Body());
    fixed_ = Named(new QRadioButton(QStringLiteral("From"), Body()), kFixed);
    from_ = Named(new CNVDateTimeCtrl(Body()), 2183);
    through_ = Named(new CNVDateTimeCtrl(Body()), 2184);
    // Both pickers start as not set, which FillRestriction reads as an open end and not as today's
    // date.
    for (CNVDateTimeCtrl* picker : {from_, through_}) {
        picker->SetFormatMode(CNVDateTimeCtrl::kDate);
        picker->ShowNotSet();
    }
    grid->addWidget(fixed_, 0, 0);
    grid->addWidget(from_, 0, 1);
    auto* throughLabel = new QLabel(QStringLiteral("through"), Body());
    throughLabel->setBuddy(through_);
    grid->addWidget(throughLabel, 0, 2);
    grid->addWidget(through_, 0, 3);
    named_ = Named(new QRadioButton(QString(), Body()), kNamed);
    period_ = Named(new QComboBox(Body()), 1022);
    // The periods are added in rising order because the rest of this view turns a list index into
    // a period by adding one and back by taking one off: index 0 is period 1. Another order would
    // select the wrong period.
    for (int16_t p = kPeriodToday; p <= kPeriodLastYearToDate; ++p) period_->addItem(QString::fromLatin1(GetDatePeriodName(p)));
    namedExample_ = Named(new QLabel(Body()), 1386);
    grid->addWidget(named_, 1, 0);
    grid->addWidget(period_, 1, 1);
    // Each example stands on its own line under its choice: beside the
    // combo box the two dates ran past the dialog's edge.
    grid->addWidget(namedExample_, 2, 1, 1, 3);
    last_ = Named(new QRadioButton(QStringLiteral("in the last"), Body()), kLast);
    count_ = Named(new CAXEdit(Body()), 1385);
    // 0 or no count is read as 1: "in the last" is never refused for it.
    count_->SetNumberRule(NumberRule::Whole(0, CDateRangeRestriction::kMaxCount));
    count_->SetFieldName("In the last");
    unit_ = Named(new QComboBox(Body()), 1023);
    // The order matters here as well: the unit number is the index plus one, so "Days" is 1 and
    // "Years" is 4.
    for (const char* unit : {"Days", "Weeks", "Months", "Years"}) unit_->addItem(QString::fromLatin1(unit));
    lastExample_ = Named(new QLabel(Body()), 1387);
    grid->addWidget(last_, 3, 0);
    grid->addWidget(count_, 3, 1);
    grid->addWidget(unit_, 3, 2);
    grid->addWidget(lastExample_, 4, 1, 1, 3);
    // The two pickers share the width alike, so that the "through" date is as
    // readable as the "From" date.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // No choice is preset for a new restriction: the radios leave each other alone.
    for (QRadioButton* radio : {fixed_, named_, last_}) radio->setAutoExclusive(false);
    // With automatic exclusion off, this clears the other two radios. It also sets the clicked one
    // again, since a second click on a checked radio would otherwise switch it off and leave no
    // choice.
    auto choose = [this](QRadioButton* chosen) {
        for (QRadioButton* radio : {fixed_, named_, last_}) radio->setChecked(radio == chosen);
    };
    // The clicked signal comes from the user and not from setChecked. Loading a restriction
    // therefore does not run OnChoiceChanged, which would reset the count and period just loaded.
    connect(fixed_, &QRadioButton::clicked, this, [this, choose] {
        choose(fixed_);
        OnChoiceChanged(kFixed);
    });
    connect(named_, &QRadioButton::clicked, this, [this, choose] {
        choose(named_);
        OnChoiceChanged(kNamed);
    });
    connect(last_, &QRadioButton::clicked, this, [this, choose] {
        choose(last_);
        OnChoiceChanged(kLast);
    });
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { UpdateExamples(); });
    connect(unit_, &QComboBox::currentIndexChanged, this, [this] { UpdateExamples(); });
    connect(count_, &QLineEdit::textChanged, this, [this] { UpdateExamples(); });
    // Set after the connections, so this already runs UpdateExamples; with no radio chosen yet,
    // both examples stay empty.
    count_->setText(QStringLiteral("1"));
}

// Gives 0 when nothing is chosen, the state of a new restriction. UpdateExamples then shows no
// example, and FillRestriction treats it like fixed dates.
int CFilterDateRangeView::ChosenRadio() const {
    if (named_->isChecked()) return kNamed;
    if (last_->isChecked()) return kLast;
    if (fixed_->isChecked()) return kFixed;
    return 0;
}

// Only the inputs of the chosen line are enabled, and none in view mode. Period, count and unit go
// back to their first values on each change, while the two dates keep what was entered: after
// typing 5 for "in the last", a click on "From" puts the count back to 1.
void CFilterDateRangeView::OnChoiceChanged(int choice) {
    const bool editable = mode_ != kRestrictionView;
    from_->setEnabled(editable && choice == kFixed);
    through_->setEnabled(editable && choice == kFixed);
    period_->setEnabled(editable && choice == kNamed);
    count_->setEnabled(editable && choice == kLast);
    unit_->setEnabled(editable && choice == kLast);
    period_->setCurrentIndex(0);
    count_->setText(QStringLiteral("1"));
    unit_->setCurrentIndex(0);
    UpdateExamples();
}

int16_t CFilterDateRangeView::LastCount() const {
    const NumberReading count = count_->ReadNumber();
    // An empty, unreadable or zero count gives 1, and "5" gives 5. The example and the stored
    // restriction both read the count through here, so they agree.
    return static_cast<int16_t>(count.Readable() && count.whole > 0 ? count.whole : 1);
}

void CFilterDateRangeView::UpdateExamples() {
    // Both are cleared before the early returns, so an example from an earlier choice does not
    // stay behind when there is nothing to show.
    namedExample_->clear();
    lastExample_->clear();
    const int choice = ChosenRadio();
    if (choice != kNamed && choice != kLast) return;
    // The dates come from a scratch restriction that is set up just as FillRestriction sets up the
    // real one, so the example needs no date arithmetic of its own.
    CDefectFilterDateRangeRestriction range;
    if (choice == kNamed) {
        range.SetNamedPeriod(static_cast<int16_t>(period_->currentIndex() + 1));
    } else {
        // The example follows what is typed while it reads.
        range.SetLastPeriod(LastCount(),
                            static_cast<int16_t>(unit_->currentIndex() + 1));
    }
    CNVDateParts today{};
    // If today's date cannot be had, the labels stay empty and the choice itself is not affected.
    if (!GetDateRangeToday(today)) return;
    range.ComputeBounds(today, true);
    CAXString from, through;
    CNVDate(range.m_start).FormatShortDate(from);
    CNVDate(range.m_end).FormatShortDate(through);
    char text[160];
    // The text is cut at the buffer's size if the formatted dates should be too long for it.
    std::snprintf(text, sizeof text, "(example: %s - %s)", from.GetCString(), through.GetCString());
    (choice == kNamed ? namedExample_ : lastExample_)->setText(FromAnsi(text));
}

// Does not go through the base version: each case below enables the inputs that belong to its
// mode, so the lock for view mode has to come after them. A missing restriction, or one of another
// type, leaves the three radios unchosen.
void CFilterDateRangeView::Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) {
    Attach(document, mode);
    const auto* range = dynamic_cast<const CDateRangeRestriction*>(restriction);
    if (range != nullptr) {
        auto choose = [this](QRadioButton* chosen) {
            for (QRadioButton* radio : {fixed_, named_, last_}) radio->setChecked(radio == chosen);
        };
        switch (range->m_mode) {
            case kDateRangeNamedPeriod:
                choose(named_);
                from_->setEnabled(false);
                through_->setEnabled(false);
                // The clamp keeps an odd stored number inside 1 to 11 before it becomes an index:
                // 3 selects index 2, 0 selects index 0 and 14 selects index 10.
                period_->setCurrentIndex(std::clamp<int>(range->m_period, 1, 11) - 1);
                period_->setEnabled(true);
                count_->setText(QStringLiteral("1"));
                count_->setEnabled(false);
                unit_->setEnabled(false);
                break;
            case kDateRangeLastUnits:
                choose(last_);
                from_->setEnabled(false);
                through_->setEnabled(false);
                period_->setEnabled(false);
                count_->setText(QString::number(range->m_count));
                count_->setEnabled(true);
                // Same conversion for the unit: a stored 2 selects index 1, "Weeks", and a number
                // above 4 selects "Years".
                unit_->setCurrentIndex(std::clamp<int>(range->m_unit, 1, 4) - 1);
                unit_->setEnabled(true);
                break;
            // Modes other than the two above are shown as fixed dates, which matches the default
            // branch in FillRestriction.
            default:
                choose(fixed_);
                from_->SetDate(range->m_from);
                through_->SetDate(range->m_through);
                from_->setEnabled(true);
                through_->setEnabled(true);
                period_->setCurrentIndex(0);
                period_->setEnabled(false);
                count_->setText(QStringLiteral("1"));
                count_->setEnabled(false);
                unit_->setCurrentIndex(0);
                unit_->setEnabled(false);
                break;
        }
        SetExcludeFrom(*range);
    }
    // Called directly because checking a radio by code sends no clicked signal, and a count or
    // index that does not change sends no signal either.
    UpdateExamples();
    if (mode == kRestrictionView) SetReadOnly(true);
}

int32_t CFilterDateRangeView::FillRestriction(CFieldRestriction& restriction) {
    auto& range = static_cast<CDateRangeRestriction&>(restriction);
    switch (ChosenRadio()) {
        case kNamed: range.SetNamedPeriod(static_cast<int16_t>(period_->currentIndex() + 1)); break;
        case kLast: {
            // The dialog's OK has read the box whole (CheckTypedFields).
            range.SetLastPeriod(LastCount(),
                                static_cast<int16_t>(unit_->currentIndex() + 1));
            break;
        }
        // Covers the "From" radio and no choice at all. A picker that is not set leaves its date
        // as constructed, and the range's own validation decides whether the pair will do.
        default: {
            CNVDate from, through;
            if (!from_->IsNotSet()) from_->GetDate(from);
            if (!through_->IsNotSet()) through_->GetDate(through);
            range.SetFixedDates(from, through);
            break;
        }
    }
    range.m_exclude = Exclude();
    return range.GetValidationError();
}

void CFilterDateRangeView::SetReadOnly(bool readOnly) {
    CFilterSubView::SetReadOnly(readOnly);
    // Lifting the lock does not enable everything: an input that the current choice has disabled
    // stays disabled. With a named period chosen, the date pickers remain locked after
    // SetReadOnly(false).
    for (QWidget* w : std::initializer_list<QWidget*>{fixed_, named_, last_, from_, through_, period_, count_, unit_})
        w->setEnabled(!readOnly && w->isEnabled());
    if (readOnly)
        for (QWidget* w : std::initializer_list<QWidget*>{fixed_, named_, last_, from_, through_, period_, count_, unit_})
            w->setEnabled(false);
}

// The pickers, combo boxes and count are not in the base's list of text inputs, so they are
// handled here. The three radios keep their state.
void CFilterDateRangeView::Reset() {
    CFilterSubView::Reset();
    from_->ShowNotSet();
    through_->ShowNotSet();
    for (QWidget* w : std::initializer_list<QWidget*>{from_, through_, period_, count_, unit_}) w->setEnabled(false);
}

// ---------------------------------------------------------------- defect forms

CFieldRestriction* CDefectFilterIntRangeView::NewRestriction() const {
    // This and the functions below tie each editor to the defect form of its restriction. The type
    // must fit the cast in that editor's FillRestriction, so an editor and its restriction have to
    // be changed together.
    return new CDefectIntRangeRestriction();
}
CFieldRestriction* CDefectFilterDoubleRangeView::NewRestriction() const {
    return new CDefectDoubleRangeRestriction();
}
CFieldRestriction* CDefectFilterTextContainsView::NewRestriction() const {
    return new CDefectStringContainsRestriction();
}
CFieldRestriction* CDefectFilterStringRangeView::NewRestriction() const {
    return new CDefectStringRangeRestriction();
}
CFieldRestriction* CDefectFilterItemsView::NewRestriction() const {
    return new CDefectItemsRestriction();
}
CFieldRestriction* CDefectFilterBistateRadioView::NewRestriction() const {
    return new CDefectBistateRestriction();
}
CFieldRestriction* CDefectFilterDateRangeView::NewRestriction() const {
    return new CDefectFilterDateRangeRestriction();
}

// ---------------------------------------------------------------- dialog

CFilterRestrictionDlg::CFilterRestrictionDlg(QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Restriction"), parent) {
    auto* layout = new QVBoxLayout(this);
    group_ = Named(new QGroupBox(this), 1130);
    group_->setMinimumSize(460, 300);
    auto* label = new QLabel(QStringLiteral("Restrict by:"), group_);
    fields_ = Named(new QComboBox(group_), 1129);
    fields_->setMaxVisibleItems(20);
    // The label and field list are placed by hand inside the group box, which has no layout.
    // PlaceEditor works out the editor's position from the field list's rectangle, so moving the
    // list moves the editor too.
    label->setGeometry(10, 18, 80, 22);
    fields_->setGeometry(95, 16, 355, 24);
    layout->addWidget(group_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = Named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    ok_->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fields_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Changes made by code, and an emptied list with index -1, are passed over. Without this,
        // filling the list would drop the stored restriction before it had been shown.
        if (filling_ || index < 0) return;
        // Another field: the editor starts empty.
        working_.reset();
        SelectField(fields_->itemData(index).toInt(), showInactive_);
    });
}

CFilterRestrictionDlg::~CFilterRestrictionDlg() = default;

// Works on a clone, so the caller's restriction is untouched whatever the user does. Without a
// restriction or a factory there is no clone, and the editor starts empty.
void CFilterRestrictionDlg::Setup(CDBDoc* document, int32_t mode, CDefectFilter* filter,
                                  const CFieldRestriction* restriction) {
    document_ = document;
    mode_ = mode;
    filter_ = filter;
    security_ = document != nullptr ? document->GetFieldSecurity() : nullptr;
    const CRestrictionFactory* factory = CDefectFilter::GetRestrictionFactory();
    working_.reset(restriction != nullptr && factory != nullptr ? CloneRestriction(*restriction, *factory) : nullptr);
}

std::string CFilterRestrictionDlg::HelpTopic() const {
    switch (mode_) {
        case kRestrictionView: return "View_restrictions.html";
        case kRestrictionEdit: return "Edit_restrictions.html";
        case kRestrictionAdd: return "Add_restrictions.html";
        default: return "Insert_restrictions.html";
    }
}

int CFilterRestrictionDlg::DoModal() {
    const CAXDbOptions* options = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr;
    showInactive_ = options != nullptr && options->m_showInactiveStates != 0;
    // The first entry added to an empty combo box becomes current and sends a signal. The flag
    // holds that back, and SelectField is called by hand once the right entry is set.
    filling_ = true;
    FillFieldList();
    int index = working_ != nullptr ? fields_->findData(working_->m_fieldId) : -1;
    // When the restriction's field is not in the list, or there is no restriction, the first field
    // is taken. An empty list leaves -1 and the dialog opens without an editor.
    if (index < 0 && fields_->count() > 0) index = 0;
    fields_->setCurrentIndex(index);
    filling_ = false;
    if (index >= 0) SelectField(fields_->itemData(index).toInt(), showInactive_);
    fields_->setEnabled(mode_ != kRestrictionView);
    return RunModal();
}

// Moves the restriction out, so a second call gives null. After Cancel the clone from Setup may
// still be in here; go by the result of DoModal, not by whether this is null.
std::unique_ptr<CFieldRestriction> CFilterRestrictionDlg::TakeRestriction() {
    return std::move(working_);
}

// Takes ownership of the editor; null is allowed and stands for a field without one. The parent
// must be set before the tab order, since Qt links only widgets of the same window.
void CFilterRestrictionDlg::PlaceEditor(std::unique_ptr<CFilterSubView> editor, int16_t kind) {
    editor_ = std::move(editor);
    editorKind_ = kind;
    if (editor_ == nullptr) return;
    editor_->setParent(group_);
    // QRect's bottom is the last row inside the rectangle: a list at 16 with height 24 ends at 39,
    // so the editor starts at 44. In a group box of 460 by 300 it gets 450 by 251.
    const int top = fields_->geometry().bottom() + 5;
    editor_->setGeometry(5, top, group_->width() - 10, std::max(0, group_->height() - top - 5));
    setTabOrder(fields_, editor_.get());
}

void CFilterRestrictionDlg::OnOK() {
    // View mode closes at once, with nothing checked or rebuilt, and the clone stays as Setup made
    // it.
    if (mode_ == kRestrictionView) {
        accept();
        return;
    }
    working_.reset();
    // A number or date typed that the editor cannot read is said, naming its
    // field, and the dialog stays with it.
    if (!CheckTypedFields(this)) return;
    if (BuildRestriction()) accept();
}

// Stores the result only when it is valid; a refused one is freed on return and the dialog stays
// open. A field without an editor gives false with no message.
bool CFilterRestrictionDlg::BuildRestriction() {
    if (editor_ == nullptr) return false;
    int32_t code = 0;
    std::unique_ptr<CFieldRestriction> built(editor_->CreateRestriction(&code));
    if (built == nullptr || code != 0) {
        CFilterSubView::ShowValidationError(built == nullptr ? 6 : code);
        return false;
    }
    // The editors do not know which field they serve, so the field id is added here, once the
    // values have passed.
    built->m_fieldId = field_;
    working_ = std::move(built);
    return true;
}

CDefectFilterRestrictionDlg::CDefectFilterRestrictionDlg(QWidget* parent) : CFilterRestrictionDlg(parent) {}

void CDefectFilterRestrictionDlg::FillFieldList() {
    fields_->clear();
    CAXLookup* lookup = LookupOf(document_);
    if (lookup == nullptr) return;
    CAdvDynamicArray used;
    // The field ids the filter already uses go to the lookup along with the user's field security
    // when it fills the chooser.
    if (filter_ != nullptr) filter_->CollectFieldIds(used);
    CAXDropdownData choices;
    lookup->FillFieldChooser(choices, security_, 0, showInactive_, &used);
    // The list counts from 1. The id is stored as the entry's data, so the other methods find a
    // field by id and do not depend on its position, which shifts when an entry without text is
    // skipped.
    for (int32_t i = 1; i <= choices.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        choices.GetAt(i, &id, &text);
        SubstituteTermTokens(lookup, text);
        if (text.IsEmpty()) continue;
        fields_->addItem(FromAnsi(StdString(text)), id);
    }
}

// The kinds here must match the casts in SelectField, which takes the editor for an items or
// two-state view going by the kind alone. The new editor has no parent yet; PlaceEditor takes it
// over.
CFilterSubView* CDefectFilterRestrictionDlg::CreateEditor(int16_t kind) {
    switch (kind) {
        case kRestrictionIntRange: return new CDefectFilterIntRangeView();
        case kRestrictionDoubleRange: return new CDefectFilterDoubleRangeView();
        case kRestrictionStringContains: return new CDefectFilterTextContainsView();
        case kRestrictionStringRange: return new CDefectFilterStringRangeView();
        case kRestrictionItems: return new CDefectFilterItemsView();
        case kRestrictionBistate: return new CDefectFilterBistateRadioView();
        case kRestrictionDateRange: return new CDefectFilterDateRangeView();
        default: return nullptr;
    }
}

void CDefectFilterRestrictionDlg::BistateLabels(int32_t fieldId, std::string* first, std::string* second) const {
    CAXLookup* lookup = LookupOf(document_);
    // Puts the project's own terms in place of the tokens in a label, or the default terms when
    // there is no lookup.
    auto terms = [lookup](const char* text) {
        CAXString s(text);
        if (lookup != nullptr)
            SubstituteTermTokens(lookup, s);
        else
            SubstituteDefaultTerms(s);
        return StdString(s);
    };
    first->clear();
    second->clear();
    // A field id has two halves: the low 16 bits are the number and the high 16 bits are zero for
    // the defect's own fields. Id 34 is own field 34, while 0x00010022 also has number 34 but a
    // high half of 1, so it skips the fixed labels.
    const int32_t number = fieldId & 0xFFFF;
    const bool own = (static_cast<uint32_t>(fieldId) >> 16) == 0;
    if (own) {
        const struct {
            int32_t number;
            const char* first;
            const char* second;
        } fixed[] = {
            {34, "%DFUS_L% has a workaround", "%DFUS_L% does not have a workaround"},
            {35, "%DFUS_L% has release notes", "%DFUS_L% does not have release notes"},
            {45, "%DFUS_L% has attachments", "%DFUS_L% does not have attachments"},
            {88, "%DFUS_L% has SCC files", "%DFUS_L% does not have SCC files"},
            {99, "Customer is a Beta Test Site", "Customer is not a Beta Test Site"},
            {100, "Open", "Closed"},
        };
        for (const auto& f : fixed)
            if (f.number == number) {
                *first = terms(f.first);
                *second = terms(f.second);
                return;
            }
        if (number == 86) {
            *first = "Found By User";
            *second = "Found By Customer";
            return;
        }
    }
    const CAXFieldDefinition* definition =
        lookup != nullptr ? lookup->GetFieldDefinition(kRecordKindDefect, fieldId) : nullptr;
    // Check box fields take their wording from the field's name. If no case applies, both texts
    // stay empty as cleared above.
    if (definition != nullptr && definition->m_FieldType == kFieldTypeCheckBox) {
        CAXString label;
        if (lookup->GetFieldName(kRecordKindDefect, fieldId, label, false)) {
            *first = StdString(label) + " is checked";
            *second = StdString(label) + " is not checked";
        }
    }
}

// The ticked ids may be null, which ticks nothing. Without a lookup the list stays empty.
void CDefectFilterRestrictionDlg::BuildItems(int32_t fieldId, const CAdvDynamicArray* ticked,
                                             CAXListboxData& items) const {
    CAXLookup* lookup = LookupOf(document_);
    if (lookup == nullptr) return;
    const int32_t number = fieldId & 0xFFFF;
    const bool event = (static_cast<uint32_t>(fieldId) >> 16) != 0;
    const bool users = event ? (number == CEventDefinition::kPartBy || number == CEventDefinition::kPartAssignTo)
                             : IsUserField(number);
    if (users) {
        lookup->FillListbox(&items, AXFourCC("user"), ticked, false, true);
        // Both entries are inserted at place 1, so the second pushes the first down: "<Current
        // User>" ends on top, "<Unknown>" next, then the users. IndexOfValue counts from 1 and
        // gives 0 for not found, hence the comparison with 0.
        items.InsertAt(1, kChoiceNone, ticked != nullptr && ticked->IndexOfValue(kChoiceNone) != 0, "<Unknown>");
        items.InsertAt(1, kChoiceCurrentUser, ticked != nullptr && ticked->IndexOfValue(kChoiceCurrentUser) != 0,
                       "<Current User>");
        return;
    }
    lookup->FillListboxForColumn(items, fieldId, ticked, false);
}

// Replaces the editor and loads it from the stored restriction. The field-change handler drops
// that restriction first, so a newly picked field starts blank, while DoModal leaves it in place
// to be shown.
void CDefectFilterRestrictionDlg::SelectField(int32_t fieldId, bool showInactive) {
    if (editor_ != nullptr) {
        editor_->hide();
        editor_.reset();
    }
    CAXLookup* lookup = LookupOf(document_);
    // The kind of editor depends on the field and the lookup; without a filter, a temporary one
    // answers the question.
    const int16_t kind = filter_ != nullptr ? filter_->GetRestrictionKindForField(fieldId, lookup)
                                            : CDefectFilter().GetRestrictionKindForField(fieldId, lookup);
    PlaceEditor(std::unique_ptr<CFilterSubView>(CreateEditor(kind)), kind);
    field_ = fieldId;
    // Setting the current entry would send the change signal and come back in here through the
    // handler, so the flag is raised around it.
    filling_ = true;
    const int index = fields_->findData(fieldId);
    if (index >= 0) fields_->setCurrentIndex(index);
    filling_ = false;
    (void)showInactive;
    if (editor_ == nullptr) return;
    if (kind == kRestrictionItems) {
        const auto* items = dynamic_cast<const CItemsRestriction*>(working_.get());
        CAXListboxData data;
        // List rows and radio texts are put in before Initialize, which applies the exclude choice
        // and, in view mode, locks the controls.
        BuildItems(fieldId, items != nullptr ? &items->GetItemIds() : nullptr, data);
        static_cast<CFilterItemsView*>(editor_.get())->SetItems(data);
    } else if (kind == kRestrictionBistate) {
        std::string first, second;
        BistateLabels(fieldId, &first, &second);
        static_cast<CFilterBistateRadioView*>(editor_.get())->SetLabels(first, second);
    }
    editor_->Initialize(document_, mode_, working_.get());
    // Setting a parent hides a widget in Qt, so the editor has to be shown explicitly after
    // PlaceEditor.
    editor_->show();
    editor_->setEnabled(true);
}
