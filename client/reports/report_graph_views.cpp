/*
 * Builds the editor views and tabs for distribution and trend reports and moves their settings
 * between controls and the report object. The Report On tab turns the chosen radio and combo into
 * one field id and sends it through the view, so that the sorting and charting tabs can offer
 * matching values. Loading fills controls from the report and keeps some ids, which the next
 * filling of the lists uses to go on offering stored choices. Saving writes the controls back, and
 * a report of another type is left alone by the Report On tabs. The tabs reach one another through
 * the view, so they check for a missing view or tab first.
 */
#include "client/reports/report_graph_views.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include "client/reports/report_list_views.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/chart.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/report.h"

using namespace ax::client;

namespace {

// The item ids of the distribution and trend choices.
constexpr int32_t kItemReportedBy = 98;
constexpr int32_t kItemOpenAge = 89;
constexpr int32_t kItemHours = 90;
constexpr int32_t kItemOpenAtStart = 91;
// The column of the found-by count in a distribution by user.
constexpr int32_t kItemFoundByColumn = 92;
// The fields of the "status by" choices 1 to 4.
constexpr int32_t kStatusFields[] = {4, 5, 3, 24};

// A text with the project's terms; "%STAT_LL%" the lower-cased state term.
QString GraphTermText(CAXLookup* lookup, const char* text) {
    // Without a lookup the text comes back with its placeholders still in it.
    CAXString value(text);
    if (lookup != nullptr) {
        CAXString state;
        if (lookup->GetDisplayText(state, 26000, 17) && !state.IsEmpty()) {
            std::string lower = state.GetCString();
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char above 127 can be.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string replaced = value.GetCString();
            // The search restarts at the front after a replacement, 9 being the length of the
            // token. It ends because the inserted text is lower case and so cannot contain the
            // upper-case token again. With the state term "Status", "%DFUS_L% %STAT_LL% by"
            // becomes "%DFUS_L% status by".
            for (size_t at = replaced.find("%STAT_LL%"); at != std::string::npos;
                 at = replaced.find("%STAT_LL%"))
                replaced.replace(at, 9, lower);
            value = replaced.c_str();
        }
        // The remaining placeholders are left to the lookup, so this has to come after the state
        // term has been put in.
        lookup->ReplaceTerms(value);
    }
    return FromAnsi(value.GetCString());
}

CAXLookup* GraphLookup(const CReportTab* tab) {
    return tab->GetDocument() != nullptr ? tab->GetDocument()->GetLookup() : nullptr;
}

// The items that may be counted by in a distribution or trend (no open age
// and hours where they make no sense: without).
void FillGraphItems(CAXLookup* lookup, int32_t selected, bool withAgeAndHours, CAXDropdownData& out) {
    // Without a lookup the output list stays as the caller passed it.
    if (lookup == nullptr) return;
    lookup->FillGroupableFields(out, selected, false);
    if (withAgeAndHours) return;
    // FindId gives a position counted from 1, with 0 for an id that is not in the list. The
    // position is looked up afresh for the second id, since removing the first one may have
    // shifted it.
    for (int32_t id : {kItemOpenAge, kItemHours})
        if (const int32_t at = out.FindId(id); at != 0) out.RemoveAt(at);
}

}  // namespace

// ---------------------------------------------------------------- distribution Report On

CDistribReport_ReportOnTab::CDistribReport_ReportOnTab(QWidget* parent) : CReportTab(parent) {
    setObjectName(ControlName(kTemplate));
    auto* grid = new QGridLayout(this);
    // The order matters: index i here is report kind i + 1, which loading, saving and
    // UpdateReportOn rely on.
    const int ids[] = {kByUser, kReportedBy, kStatusBy, kItemByItem};
    static const char* const texts[] = {"%DFUP_L%", "%DFUP_L% reported by", "%DFUS_L% %STAT_LL% by",
                                        "%DFUS_L%"};
    for (int i = 0; i < 4; ++i) {
        radios_[i] = Named(new QRadioButton(QString::fromLatin1(texts[i]), this), ids[i]);
        // The raw text is kept as a property because FillLookupLists replaces the visible text.
        // Refilling can then start again from the placeholders.
        radios_[i]->setProperty("termText", QString::fromLatin1(texts[i]));
        grid->addWidget(radios_[i], i, 0);
        // The clicked signal comes from user action and not from setChecked, so code that checks a
        // radio has to call UpdateReportOn itself.
        connect(radios_[i], &QRadioButton::clicked, this, [this] { UpdateReportOn(); });
    }
    userField_ = Named(new QComboBox(this), kUserField);
    reportedBy_ = Named(new QComboBox(this), kReportedByField);
    status_ = Named(new QComboBox(this), kStatusField);
    first_ = Named(new QComboBox(this), kFirstItem);
    second_ = Named(new QComboBox(this), kSecondItem);
    grid->addWidget(userField_, 0, 1, 1, 3);
    grid->addWidget(reportedBy_, 1, 1, 1, 3);
    grid->addWidget(status_, 2, 1, 1, 3);
    grid->addWidget(first_, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("by"), this), 3, 2);
    grid->addWidget(second_, 3, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Only these combos change what is counted; 1197 and 1200 do not.
    for (QComboBox* box : {userField_, status_, second_})
        connect(box, &QComboBox::currentIndexChanged, this, [this](int) { UpdateReportOn(); });
}

// Rebuilds the five lists and the radio texts. The ids kept in storedItems_ by LoadFromReport are
// passed along, so a refill knows which items the loaded report uses.
void CDistribReport_ReportOnTab::FillLookupLists() {
    CAXLookup* lookup = GraphLookup(this);
    CAXDropdownData users, reported, status, first, second;
    // This entry goes in first and needs no lookup, so the user list is not empty even without a
    // document. LoadFromReport falls back on the first entry.
    users.InsertAt(-1, 1, "Found by User");
    if (lookup != nullptr) {
        CAXDropdownData fields;
        lookup->FillFieldChoices(kRecordKindDefect, fields, false, false);
        for (int32_t i = 1; i <= fields.GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            fields.GetAt(i, &id, &text);
            // An id is taken when its upper 16 bits are not zero and its lower 16 bits are 1. For
            // example 0x00030001 passes, while 0x00030002 and plain 1 do not.
            const bool userOfEvent = (static_cast<uint32_t>(id) >> 16) != 0 && (id & 0xFFFF) == 1;
            if (userOfEvent && OfferReportEventField(document_, id, id == storedItems_[0]))
                users.InsertAt(-1, id, text);
        }
        // The index runs from 1 to 8 for the name, but the combo stores the field id from the
        // table: index 1 is stored as 6, index 2 as 4 and index 8 as 33. The table and the loop
        // bound must keep the same length.
        for (int32_t index = 1; index <= 8; ++index) {
            static const int32_t kReportedByFields[] = {6, 4, 5, 3, 13, 24, 43, 33};
            CAXString text;
            lookup->GetDistribFieldName(index, text);
            reported.InsertAt(-1, kReportedByFields[index - 1], text);
        }
        // Unlike the list above, this one stores the choice number and not the field id, because
        // m_statisticsBy holds a number from 1 to 4. UpdateReportOn maps it to the field later.
        for (int32_t choice = 1; choice <= 4; ++choice) {
            CAXString text;
            lookup->GetFieldName(kRecordKindDefect, kStatusFields[choice - 1], text, false);
            status.InsertAt(-1, choice, text);
        }
    }
    // Both lists keep open age and hours. The pairs that do not go together are turned down in
    // Validate and not hidden here.
    FillGraphItems(lookup, storedItems_[3], true, first);
    FillGraphItems(lookup, storedItems_[4], true, second);
    FillReportCombo(userField_, users);
    FillReportCombo(reportedBy_, reported);
    FillReportCombo(status_, status);
    FillReportCombo(first_, first);
    FillReportCombo(second_, second);
    for (QRadioButton* radio : radios_)
        radio->setText(GraphTermText(lookup, radio->property("termText").toString().toLatin1().constData()));
}

// Sets kind_ from the checked radio and broadcasts the field that the other tabs should work with.
// If no radio is checked, kind_ keeps its value and the field sent is 0.
void CDistribReport_ReportOnTab::UpdateReportOn() {
    int32_t field = 0;
    if (radios_[0]->isChecked()) {
        kind_ = 1;
        field = ReportComboId(userField_);
    } else if (radios_[1]->isChecked()) {
        kind_ = 2;
        // The field sent is the same whichever reported-by entry is selected, which is why that
        // combo is not connected to this method.
        field = kItemReportedBy;
    } else if (radios_[2]->isChecked()) {
        kind_ = 3;
        const int32_t choice = ReportComboId(status_);
        // The range check keeps the table access in bounds when the combo yields no valid choice;
        // the field is then 0. Choice 1 gives field 4 and choice 4 gives field 24.
        field = choice >= 1 && choice <= 4 ? kStatusFields[choice - 1] : 0;
    } else if (radios_[3]->isChecked()) {
        kind_ = 4;
        // Only the second item of the pair is broadcast, so a change of the first needs no update.
        field = ReportComboId(second_);
    }
    if (view_ != nullptr) view_->BroadcastReportOn(field);
}

void CDistribReport_ReportOnTab::ClearFields() {
    for (QRadioButton* radio : radios_) radio->setChecked(false);
    radios_[0]->setChecked(true);
    for (QComboBox* box : {userField_, reportedBy_, status_, first_, second_}) {
        // Signals are held back while the combos are reset, so the connected ones do not broadcast
        // half-reset states. The single call after the loop does it once.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    // The other tabs learn what a new report counts.
    UpdateReportOn();
}

void CDistribReport_ReportOnTab::LoadFromReport(CReport* report) {
    auto* distrib = dynamic_cast<CDistribReport*>(report);
    if (distrib != nullptr) {
        // Only slots 0, 3 and 4 are set, the ones that FillLookupLists reads.
        storedItems_[0] = distrib->m_userAction;
        storedItems_[3] = distrib->m_xAxisField;
        storedItems_[4] = distrib->m_yAxisField;
        // A new report's item (9) is the found-by user, the first entry.
        if (!SelectReportComboId(userField_, distrib->m_userAction) && userField_->count() > 0)
            SelectReportComboId(userField_, userField_->itemData(0).toInt());
        SelectReportComboId(reportedBy_, distrib->m_reportByField);
        SelectReportComboId(status_, distrib->m_statisticsBy);
        SelectReportComboId(first_, distrib->m_xAxisField);
        SelectReportComboId(second_, distrib->m_yAxisField);
        for (QRadioButton* radio : radios_) radio->setChecked(false);
        // m_reportOn counts from 1 and the array from 0, so kind 3 checks radios_[2]. A value
        // outside 1 to 4 must not reach the array.
        if (distrib->m_reportOn >= 1 && distrib->m_reportOn <= 4)
            radios_[distrib->m_reportOn - 1]->setChecked(true);
        kind_ = distrib->m_reportOn;
        // This comes after the combos and radios are set because it reads them, and setChecked
        // does not emit the clicked signal that would otherwise trigger it.
        UpdateReportOn();
    }
    EnableForMode();
}

// Saves the combos of the kinds that are not chosen as well, so those selections are still there
// when the user switches the radio later.
int CDistribReport_ReportOnTab::SaveToReport(CReport* report) {
    auto* distrib = dynamic_cast<CDistribReport*>(report);
    if (distrib == nullptr) return 0;
    for (int i = 0; i < 4; ++i)
        if (radios_[i]->isChecked()) distrib->m_reportOn = static_cast<int16_t>(i + 1);
    distrib->m_userAction = ReportComboId(userField_, distrib->m_userAction);
    distrib->m_reportByField = ReportComboId(reportedBy_, distrib->m_reportByField);
    distrib->m_statisticsBy = static_cast<int16_t>(ReportComboId(status_, distrib->m_statisticsBy));
    distrib->m_xAxisField = ReportComboId(first_, distrib->m_xAxisField);
    distrib->m_yAxisField = ReportComboId(second_, distrib->m_yAxisField);
    return 0;
}

// Open age and hours cannot be paired, in either order or with themselves: 89 with 90 and 89 with
// 89 are refused, 89 with 4 passes. The check applies only to the fourth radio, since the other
// kinds do not use the pair.
bool CDistribReport_ReportOnTab::Validate() {
    auto special = [](int32_t id) { return id == kItemOpenAge || id == kItemHours; };
    if (radios_[3]->isChecked() && special(ReportComboId(first_)) && special(ReportComboId(second_))) {
        // The tab is brought to the front before the message, so that the user sees the selection
        // it speaks of.
        if (view_ != nullptr) view_->SelectTabOfPage(this);
        ShowMessage(
            "The two data items you have selected for this report cannot be selected together in the same "
            "report.\n",
            kMbOk | kMbIconWarning);
        return false;
    }
    return true;
}

// The combos depend on write access only and not on the checked radio, so a combo can be set
// before its radio is chosen.
void CDistribReport_ReportOnTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    for (QRadioButton* radio : radios_) radio->setEnabled(writable);
    for (QComboBox* box : {userField_, reportedBy_, status_, first_, second_}) box->setEnabled(writable);
}

// ---------------------------------------------------------------- trend Report On

CTrendReport_ReportOnTab::CTrendReport_ReportOnTab(QWidget* parent) : CReportTab(parent) {
    setObjectName(ControlName(kTemplate));
    auto* grid = new QGridLayout(this);
    // As in the distribution tab, index i stands for report kind i + 1 in m_reportOn.
    const int ids[] = {kStates, kFieldBy, kOpenAge, kHours};
    static const char* const texts[] = {"%DFUS_L% %STAT_LL% (Open, Fixed, etc.) in period", "%DFUP_L%",
                                        "%DFUS_L% open age in period", "Actual vs. Estimated hours"};
    for (int i = 0; i < 4; ++i) {
        radios_[i] = Named(new QRadioButton(QString::fromLatin1(texts[i]), this), ids[i]);
        radios_[i]->setProperty("termText", QString::fromLatin1(texts[i]));
        connect(radios_[i], &QRadioButton::clicked, this, [this] { UpdateReportOn(); });
    }
    allEvents_ = Named(new QCheckBox(QStringLiteral("Include all %STAT_LL% events for each %DFUS_L%"), this),
                       kAllEvents);
    // Taken while the text still holds its placeholders, for FillLookupLists to expand on every
    // fill.
    allEvents_->setProperty("termText", allEvents_->text());
    openCount_ =
        Named(new QCheckBox(QStringLiteral("Show number of events open in each period"), this), kOpenCount);
    state_ = Named(new QComboBox(this), kState);
    byField_ = Named(new QComboBox(this), kByField);
    grid->addWidget(radios_[0], 0, 0, 1, 4);
    grid->addWidget(allEvents_, 1, 1, 1, 3);
    grid->addWidget(openCount_, 2, 1, 1, 3);
    grid->addWidget(radios_[1], 3, 0);
    grid->addWidget(state_, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("by"), this), 3, 2);
    grid->addWidget(byField_, 3, 3);
    grid->addWidget(radios_[2], 4, 0, 1, 4);
    grid->addWidget(radios_[3], 5, 0, 1, 4);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The state combo is not connected, because the field that UpdateReportOn sends does not
    // depend on it.
    connect(byField_, &QComboBox::currentIndexChanged, this, [this](int) { UpdateReportOn(); });
    // The charting tab lists "Open at Start" only while the count is shown.
    connect(openCount_, &QCheckBox::toggled, this, [this](bool) {
        if (auto* view = dynamic_cast<CTrendReportView*>(view_);
            view != nullptr && view->ChartTab() != nullptr)
            view->ChartTab()->RefillDataToChart();
    });
}

bool CTrendReport_ReportOnTab::ShowsOpenCount() const {
    return openCount_->isChecked();
}

void CTrendReport_ReportOnTab::FillLookupLists() {
    CAXLookup* lookup = GraphLookup(this);
    for (QRadioButton* radio : radios_)
        radio->setText(GraphTermText(lookup, radio->property("termText").toString().toLatin1().constData()));
    allEvents_->setText(
        GraphTermText(lookup, allEvents_->property("termText").toString().toLatin1().constData()));
    CAXDropdownData states, fields;
    if (lookup != nullptr) lookup->FillStateDropdown(states, storedState_, false, false, false);
    // Open age and hours are left out here because they have radios of their own in this tab.
    FillGraphItems(lookup, storedField_, false, fields);
    FillReportCombo(state_, states);
    FillReportCombo(byField_, fields);
}

void CTrendReport_ReportOnTab::UpdateReportOn() {
    // Field 6 stands for the first radio and is also what is sent when none is checked.
    int32_t field = 6;
    if (radios_[1]->isChecked())
        field = ReportComboId(byField_);
    else if (radios_[2]->isChecked())
        field = kItemOpenAge;
    else if (radios_[3]->isChecked())
        field = kItemHours;
    const bool counts = radios_[0]->isChecked();
    // The two boxes belong to the first radio only. They are cleared and not just disabled, so
    // going back to that radio does not bring the ticks back. Clearing a ticked open-count box
    // also refills the charting list through its toggled signal, before the new field is
    // broadcast.
    if (!counts) {
        allEvents_->setChecked(false);
        openCount_->setChecked(false);
    }
    // The boxes are enabled according to the first radio, so this has to follow a change of radio.
    EnableForMode();
    if (view_ != nullptr) view_->BroadcastReportOn(field);
}

void CTrendReport_ReportOnTab::ClearFields() {
    // The first radio has to be checked by the time UpdateReportOn runs, or that method would
    // clear the box ticked on the next line.
    radios_[0]->setChecked(true);
    allEvents_->setChecked(true);
    openCount_->setChecked(false);
    SelectReportComboId(byField_, 4);
    SelectReportComboId(state_, 1);
    UpdateReportOn();
}

void CTrendReport_ReportOnTab::LoadFromReport(CReport* report) {
    auto* trend = dynamic_cast<CTrendReport*>(report);
    if (trend != nullptr) {
        // Kept for FillLookupLists, which passes them on as the selected state and field.
        storedState_ = trend->m_eventToReport;
        storedField_ = trend->m_secondField;
        SelectReportComboId(state_, trend->m_eventToReport);
        SelectReportComboId(byField_, trend->m_secondField);
        if (trend->m_reportOn >= 1 && trend->m_reportOn <= 4)
            radios_[trend->m_reportOn - 1]->setChecked(true);
        // For the other kinds the stored flags are not read, and UpdateReportOn below clears both
        // boxes.
        if (trend->m_reportOn == 1) {
            allEvents_->setChecked(trend->m_includeAllStateEvents != 0);
            openCount_->setChecked(trend->m_includeTotalOpen != 0);
        }
        UpdateReportOn();
    }
    // UpdateReportOn has already done this for a trend report; the call here covers a null report
    // or one of another type.
    EnableForMode();
}

int CTrendReport_ReportOnTab::SaveToReport(CReport* report) {
    auto* trend = dynamic_cast<CTrendReport*>(report);
    if (trend == nullptr) return 0;
    trend->m_eventToReport = ReportComboId(state_, trend->m_eventToReport);
    trend->m_secondField = ReportComboId(byField_, trend->m_secondField);
    for (int i = 0; i < 4; ++i)
        if (radios_[i]->isChecked()) {
            trend->m_reportOn = static_cast<int16_t>(i + 1);
            break;
        }
    // EnableForMode enables this box only with write access and the first radio checked, so kinds
    // 2 to 4 save both flags as 0.
    const bool counts = allEvents_->isEnabled();
    trend->m_includeAllStateEvents = counts && allEvents_->isChecked() ? 1 : 0;
    trend->m_includeTotalOpen = counts && openCount_->isChecked() ? 1 : 0;
    return 0;
}

void CTrendReport_ReportOnTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    for (QRadioButton* radio : radios_) radio->setEnabled(writable);
    state_->setEnabled(writable);
    byField_->setEnabled(writable);
    allEvents_->setEnabled(writable && radios_[0]->isChecked());
    openCount_->setEnabled(writable && radios_[0]->isChecked());
}

// ---------------------------------------------------------------- options

CGraphReport_OptionTab::CGraphReport_OptionTab(bool trend, QWidget* parent)
    : CReport_OptionsTab(parent), trend_(trend) {
    setObjectName(
        ControlName(trend ? CTrendReport_OptionTab::kTemplate : CDistribReport_OptionTab::kTemplate));
    QGridLayout* grid = Grid();
    // Rows start at 1, which leaves row 0 of the base tab's grid alone.
    int row = 1;
    // Only a trend has a period unit. For a distribution period_ stays null, and the methods below
    // test for that.
    if (trend) {
        period_ = Named(new QComboBox(this), CTrendReport_OptionTab::kPeriod);
        grid->addWidget(new QLabel(QStringLiteral("Period:"), this), row, 0);
        grid->addWidget(period_, row++, 1);
    }
    from_ = new CNVDateTimeCtrl(this);
    from_->setObjectName(
        ControlName(trend ? CTrendReport_OptionTab::kFrom : CDistribReport_OptionTab::kFrom));
    through_ = new CNVDateTimeCtrl(this);
    through_->setObjectName(
        ControlName(trend ? CTrendReport_OptionTab::kThrough : CDistribReport_OptionTab::kThrough));
    for (CNVDateTimeCtrl* picker : {from_, through_}) picker->SetFormatMode(CNVDateTimeCtrl::kDate);
    auto* fromLabel = new QLabel(QString::fromLatin1(trend ? "From:" : "Period from:"), this);
    fromLabel->setBuddy(from_);
    grid->addWidget(fromLabel, row, 0);
    grid->addWidget(from_, row++, 1);
    auto* throughLabel = new QLabel(QStringLiteral("through:"), this);
    throughLabel->setBuddy(through_);
    grid->addWidget(throughLabel, row, 0);
    grid->addWidget(through_, row++, 1);
    totals_ = Named(new QCheckBox(QStringLiteral("Include totals"), this),
                    trend ? CTrendReport_OptionTab::kTotals : CDistribReport_OptionTab::kTotals);
    grid->addWidget(totals_, row++, 1);
    filter_ = Named(new QComboBox(this),
                    trend ? CTrendReport_OptionTab::kFilter : CDistribReport_OptionTab::kFilter);
    grid->addWidget(new QLabel(QStringLiteral("Filter:"), this), row, 0);
    grid->addWidget(filter_, row++, 1);
    // Both report kinds use the distribution id for this field.
    perPage_ = Named(new QLineEdit(this), CDistribReport_OptionTab::kRecordsPerPage);
    grid->addWidget(new QLabel(QStringLiteral("Records per printed page:"), this), row, 0);
    grid->addWidget(perPage_, row++, 1);
    // This signal comes from user clicks only. LoadFromReport, which sets the box in code,
    // therefore passes the value to the charting tab itself.
    connect(totals_, &QCheckBox::clicked, this, [this](bool on) {
        if (CReport_ChartTab* chart = ChartTab()) chart->SetIncludeTotals(on);
    });
}

// Works out the report kind from the view. A null view or one of another type gives null, since
// dynamic_cast passes null through, and callers have to check for it.
CReport_ChartTab* CGraphReport_OptionTab::ChartTab() const {
    if (auto* distrib = dynamic_cast<CDistribReportView*>(view_)) return distrib->ChartTab();
    if (auto* trend = dynamic_cast<CTrendReportView*>(view_)) return trend->ChartTab();
    return nullptr;
}

void CGraphReport_OptionTab::FillLookupLists() {
    CAXDropdownData filters;
    FillReportFilters(document_, 0, filters);
    FillReportCombo(filter_, filters);
    if (period_ != nullptr) {
        CAXDropdownData units;
        // These ids are the values that m_periodUnits holds, so they must not be renumbered
        // without regard to stored reports.
        units.InsertAt(-1, 1, "Days");
        units.InsertAt(-1, 2, "Weeks");
        units.InsertAt(-1, 3, "Months");
        FillReportCombo(period_, units);
    }
}

void CGraphReport_OptionTab::ClearFields() {
    CReport_OptionsTab::ClearFields();
    from_->ShowNotSet();
    through_->ShowNotSet();
    totals_->setChecked(true);
    SelectReportComboId(filter_, 0);
    if (period_ != nullptr) SelectReportComboId(period_, 1);
    perPage_->clear();
}

void CGraphReport_OptionTab::LoadFromReport(CReport* report) {
    CReport_OptionsTab::LoadFromReport(report);
    // The two pointers lead to the dates inside the report, so the rest of the method can treat
    // both kinds alike. They stay null if the report is of neither kind.
    const CNVDate* from = nullptr;
    const CNVDate* through = nullptr;
    int32_t filter = 0;
    bool totals = true;
    if (auto* distrib = dynamic_cast<CDistribReport*>(report)) {
        from = &distrib->m_periodFrom;
        through = &distrib->m_periodThrough;
        filter = distrib->m_filter;
        totals = distrib->m_includeTotals != 0;
    } else if (auto* trend = dynamic_cast<CTrendReport*>(report)) {
        from = &trend->m_periodFrom;
        through = &trend->m_periodThrough;
        filter = trend->m_filter;
        totals = trend->m_includeTotals != 0;
        if (period_ != nullptr) SelectReportComboId(period_, trend->m_periodUnits);
    }
    // Also covers a null report, which must not reach the GetRecordsPerPageText call further down.
    if (from == nullptr) return;
    // An unset date is shown as such, so the picker does not keep the date of the report loaded
    // before.
    for (auto [picker, date] : {std::pair{from_, from}, std::pair{through_, through}}) {
        if (date->IsSet())
            picker->SetDate(*date);
        else
            picker->ShowNotSet();
    }
    totals_->setChecked(totals);
    if (CReport_ChartTab* chart = ChartTab()) chart->SetIncludeTotals(totals);
    // A stored filter that is no longer in the list is replaced by the first entry, provided the
    // list has one.
    if (!SelectReportComboId(filter_, filter) && filter_->count() > 0)
        SelectReportComboId(filter_, filter_->itemData(0).toInt());
    CAXString pages;
    report->GetRecordsPerPageText(pages);
    perPage_->setText(FromAnsi(pages.GetCString()));
    EnableForMode();
}

int CGraphReport_OptionTab::SaveToReport(CReport* report) {
    CReport_OptionsTab::SaveToReport(report);
    CNVDate* from = nullptr;
    CNVDate* through = nullptr;
    if (auto* distrib = dynamic_cast<CDistribReport*>(report)) {
        from = &distrib->m_periodFrom;
        through = &distrib->m_periodThrough;
        distrib->m_includeTotals = totals_->isChecked() ? 1 : 0;
        distrib->m_filter = ReportComboId(filter_);
    } else if (auto* trend = dynamic_cast<CTrendReport*>(report)) {
        from = &trend->m_periodFrom;
        through = &trend->m_periodThrough;
        trend->m_includeTotals = totals_->isChecked() ? 1 : 0;
        trend->m_filter = ReportComboId(filter_);
        if (period_ != nullptr)
            trend->m_periodUnits = static_cast<int16_t>(ReportComboId(period_, trend->m_periodUnits));
    }
    // Here only the base class has saved its part; a null or other report has no period to write
    // and must not be used below.
    if (from == nullptr) return 0;
    // The date in the report is first overwritten with a default CNVDate and then filled only if
    // the picker is set. Without that step, clearing a picker would leave the old date in the
    // report.
    for (auto [picker, date] : {std::pair{from_, from}, std::pair{through_, through}}) {
        *date = CNVDate();
        if (!picker->IsNotSet()) picker->GetDate(*date);
    }
    report->SetRecordsPerPageText(CAXString(ToAnsi(perPage_->text()).c_str()));
    return 0;
}

void CGraphReport_OptionTab::EnableForMode() {
    CReport_OptionsTab::EnableForMode();
    const bool writable = !IsTabReadOnly();
    for (QWidget* control : std::initializer_list<QWidget*>{from_, through_, totals_, filter_})
        control->setEnabled(writable);
    if (period_ != nullptr) period_->setEnabled(writable);
}

// ---------------------------------------------------------------- sorting and charting

void CDistribReport_SortingTab::FillFieldList(int32_t kindOrField, QComboBox* list, int32_t) {
    // The choice of values depends on the kind held by the Report On tab. Without that tab the
    // combo keeps its present entries.
    auto* view = dynamic_cast<CDistribReportView*>(view_);
    if (view == nullptr || view->ReportOnTab() == nullptr) return;
    CAXLookup* lookup = GraphLookup(this);
    CAXDropdownData entries;
    // In a distribution by user the entries come from the lookup for the one field, with a choice
    // for the current user asked for. Field 6 and the other kinds take the general value list.
    if (view->ReportOnTab()->GetReportOnKind() == 1 && kindOrField != 6) {
        if (lookup != nullptr) lookup->FillSingleField(entries, kindOrField, kChoiceCurrentUser, false, true);
        entries.SetSelectedIndex(-1);
    } else {
        FillReportFieldValues(lookup, kindOrField, entries);
    }
    FillReportCombo(list, entries);
}

// Points the selected chart at the field now counted and empties its data providers before the
// base class refills the list. Picks made for the chart are therefore lost on a call, also when
// only the open-count box was toggled.
void CGraphReport_GraphingTab::RefillDataToChart() {
    if (view_ != nullptr) {
        if (CReportChart* chart = SelectedChart()) {
            chart->m_dataFieldId = reportOnField_;
            chart->m_dataProviders.RemoveItems(static_cast<uint32_t>(chart->m_dataProviders.GetCount()), 1);
        }
    }
    // The base refill is held back until the view has its Report On tab, because
    // FillDataToChartOptions reads the kind and the open-count box from it. The static_cast calls
    // are valid since the dynamic_cast before them has already succeeded.
    const bool reportOn = trend_ ? dynamic_cast<CTrendReportView*>(view_) != nullptr &&
                                       static_cast<CTrendReportView*>(view_)->ReportOnTab() != nullptr
                                 : dynamic_cast<CDistribReportView*>(view_) != nullptr &&
                                       static_cast<CDistribReportView*>(view_)->ReportOnTab() != nullptr;
    if (reportOn) CReport_ChartTab::RefillDataToChart();
}

void CGraphReport_GraphingTab::FillDataToChartOptions(CAXDropdownData& out, int32_t field, bool totals,
                                                      bool single) {
    // A distribution by user builds its short list here and returns. Other cases take the base
    // list, which is then adjusted for trends.
    CAXLookup* lookup = GraphLookup(this);
    auto* distrib = dynamic_cast<CDistribReportView*>(view_);
    if (!trend_ && field != 6 && distrib != nullptr && distrib->ReportOnTab() != nullptr &&
        distrib->ReportOnTab()->GetReportOnKind() == 1) {
        // The report's one column: the found-by count, or the event user field's.
        if (totals) {
            out.InsertAt(-1, kChoiceRowTotals, "Row Totals");
            out.InsertAt(-1, kChoiceColumnTotals, "Column Totals");
        }
        CAXString name("Found by User");
        // Field 1 is the found-by user and keeps the fixed name, as does another field when there
        // is no lookup.
        if (field != 1 && lookup != nullptr) lookup->GetDefectFieldLabel(field, name);
        // The found-by user is listed under the column id 92 and not under its field id 1; an
        // event user field keeps its own id.
        out.InsertAt(-1, field == 1 ? kItemFoundByColumn : field, name);
        return;
    }
    CReport_ChartTab::FillDataToChartOptions(out, field, totals, single);
    if (!trend_) return;
    // Positions count from 1. The text is changed in place through the pointer, so the entry keeps
    // its id and position. Only an exact "Open" is renamed, so longer names that contain the word
    // stay as they are.
    for (int32_t i = 1; i <= out.GetCount(); ++i) {
        CAXString* text = nullptr;
        if (out.GetTextPtrAt(i, &text) && text != nullptr && text->Compare(CAXString("Open")) == 0)
            *text = "Found";
    }
    // The extra entry goes in at position 3 when totals are listed and at position 1 otherwise. It
    // is added after the renaming and only while the open-count box is ticked; toggling that box
    // refills the list.
    auto* view = dynamic_cast<CTrendReportView*>(view_);
    if (view != nullptr && view->ReportOnTab() != nullptr && view->ReportOnTab()->ShowsOpenCount())
        out.InsertAt(totals ? 3 : 1, kItemOpenAtStart, "Open at Start");
}

// ---------------------------------------------------------------- views

void CDistribReportView::LoadFromReport(CReport* report) {
    if (chart_ != nullptr) chart_->ClearFields();
    CReportViewBase::LoadFromReport(report);
}

// The Report On and charting tabs are kept in members because other tabs reach them through the
// view. The other two are only handed to AddTab.
void CDistribReportView::InitializeView() {
    CReportViewBase::InitializeView();
    reportOn_ = new CDistribReport_ReportOnTab();
    AddTab(reportOn_, CDistribReport_ReportOnTab::kTemplate, "Report On");
    AddTab(new CDistribReport_OptionTab(), CDistribReport_OptionTab::kTemplate, "Options");
    AddTab(new CDistribReport_SortingTab(), CReport_SortingTab::kTemplate, "Sorting");
    chart_ = new CDistribReport_GraphingTab();
    AddTab(chart_, CReport_ChartTab::kTemplate, "Charting");
}

void CDistribReportView::Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t) {
    // The last argument of the caller is ignored, as this view stands for one report type and
    // passes its own.
    CReportViewBase::Attach(document, mode, readOnly, kReportTypeDistribution);
    if (owner_ != nullptr) owner_->SetKindHelpTopic("Create_distribution.html");
}

void CTrendReportView::LoadFromReport(CReport* report) {
    // Loading the Report On tab can toggle the open-count box, and that runs RefillDataToChart,
    // which changes the selected chart. The charting tab is therefore cleared before the base
    // class loads the report.
    if (chart_ != nullptr) chart_->ClearFields();
    CReportViewBase::LoadFromReport(report);
}

// Builds the same set of tabs as the distribution view but without a sorting tab.
void CTrendReportView::InitializeView() {
    CReportViewBase::InitializeView();
    reportOn_ = new CTrendReport_ReportOnTab();
    AddTab(reportOn_, CTrendReport_ReportOnTab::kTemplate, "Report On");
    AddTab(new CTrendReport_OptionTab(), CTrendReport_OptionTab::kTemplate, "Options");
    chart_ = new CTrendReport_GraphingTab();
    AddTab(chart_, CReport_ChartTab::kTemplate, "Charting");
}

void CTrendReportView::Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t) {
    // As in the distribution view, the type is fixed here and the caller's last argument has no
    // effect.
    CReportViewBase::Attach(document, mode, readOnly, kReportTypeTrend);
    if (owner_ != nullptr) owner_->SetKindHelpTopic("Create_trend.html");
}
