/*
 * Takes one workflow event of a defect through a modal dialog and writes the answers back into
 * that event. SetupEvent settles the mode and a new event's defaults, InitDialog builds the
 * controls from the event, its definition and field security, and accept stores the controls with
 * SaveToEvent and checks the result with ValidateEvent before closing. PartSecurity and
 * PartVisible decide part by part what is shown and what may be stored, both relying on the mode
 * SetupEvent left behind. Document, workflow, event and parent defect are held as plain pointers,
 * so they must stay alive while the dialog is in use.
 */
#include "client/records/defects/event_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/records/defects/attachments.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

// Selects the list that fills the release version box in InitDialog.
constexpr int32_t kEventCodeVersions = AXFourCC("vrsn");

}  // namespace

// There is no parent widget, so whoever creates the dialog owns it. Rows are not built here
// because they depend on the event that SetupEvent brings.
CAddEditEventDlg::CAddEditEventDlg() : QDialog(nullptr) {
    setObjectName(QStringLiteral("448"));
    setSizeGripEnabled(true);
}

CAddEditEventDlg::~CAddEditEventDlg() = default;

// Must run before InitDialog, which reads the mode, definition and event settled here. The order
// of the steps matters: the system-user test can turn add mode into view mode and so keeps
// defaults away from such an event.
void CAddEditEventDlg::SetupEvent(CDBDoc* document, int16_t mode, CWorkflow* workflow, CNVEvent* event,
                                  bool readOnly, CDefect* parent) {
    mode_ = givenMode_ = mode;
    document_ = document;
    workflow_ = workflow;
    event_ = event;
    readOnly_ = readOnly;
    parent_ = parent;
    // Stays null without a workflow or event, or when the workflow does not find the id.
    // PartVisible then falls back to three basic parts, and SaveToEvent leaves assignees, hours
    // and resulting state alone.
    definition_ = workflow != nullptr && event != nullptr ? workflow->FindEvent(event->m_definitionId) : nullptr;
    if (event == nullptr) return;
    if (event->m_byUser == kSystemUser) {
        mode_ = 2;
        readOnly_ = true;
    }
    if (mode_ == 2) readOnly_ = true;
    if (mode_ == 0 && document != nullptr) {
        event->ApplyEventDefaults(document->GetLookup(), document->GetCurrentUserId(), definition_);
        // Parts whose default nobody chose (a new project's) take the natural
        // ones: the logged-on user enters the event today.
        const CAXLookup* lookup = document->GetLookup();
        const CAXFieldDefinitionList* fields = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
        // A part with no field definition at all counts as unchosen too, so without a lookup the
        // natural defaults still apply.
        auto unchosen = [&](int32_t part) {
            const CAXFieldDefinition* field =
                fields != nullptr ? fields->Find(event->GetRecordKind(), event->m_definitionId, static_cast<int16_t>(part))
                                  : nullptr;
            return field == nullptr || field->m_DefaultVal == kNoDefaultChosen;
        };
        // Tested after ApplyEventDefaults, so a user it has set is kept. A part left at -1
        // although a default was chosen for it also stays as it is.
        if (event->m_byUser == -1 && unchosen(CEventDefinition::kPartBy)) event->m_byUser = document->GetCurrentUserId();
        if (!event->m_date.IsSet() && unchosen(CEventDefinition::kPartDate)) event->m_date.SetToday();
    }
    // Comes after the defaults on purpose: an event not yet stored (record id -1) but handed over
    // for editing keeps its values, and from here on is only judged by the security for adding.
    if (mode_ == 1 && event->m_recordId == -1) mode_ = 0;
}

// Without a security list or an event the part counts as freely writable. View mode asks with the
// edit kind, since only mode 0 asks with the add kind.
int16_t CAddEditEventDlg::PartSecurity(int32_t part) const {
    const CFieldSecurityList* security = document_ != nullptr ? document_->GetFieldSecurity() : nullptr;
    if (security == nullptr || event_ == nullptr) return kFieldReadWrite;
    // The key packs the event definition into the upper half and the part into the lower 16 bits:
    // definition 3 with part 5 gives 3 * 65536 + 5 = 196613.
    return security->GetFieldSecurity((event_->m_definitionId << 16) | part,
                                      mode_ == 0 ? kFieldSecurityAdd : kFieldSecurityEdit);
}

// Security is asked first, so a hidden part stays hidden whatever the definition says. After that
// the definition drops the parts it has no use for.
bool CAddEditEventDlg::PartVisible(int32_t part) const {
    if (PartSecurity(part) == kFieldHidden) return false;
    if (definition_ == nullptr) return part == CEventDefinition::kPartBy || part == CEventDefinition::kPartDate ||
                                       part == CEventDefinition::kPartNotes;
    switch (part) {
        case CEventDefinition::kPartAssignTo: return definition_->m_AssignEff == kAssignNew;
        case CEventDefinition::kPartHours: return definition_->m_TimeTrk != 0;
        case CEventDefinition::kPartReleaseVersion: return definition_->m_EvtIncRel != 0;
        // With a single resulting state there is nothing to choose, so the row is left out and
        // SaveToEvent stores that state itself.
        case CEventDefinition::kPartResultingState: return definition_->m_RsltStates.GetCount() > 1;
        default: return true;
    }
}

bool CAddEditEventDlg::IsRowShown(int32_t part) const {
    auto found = rows_.find(part);
    // isHidden reports whether the input was hidden explicitly, so the answer is right even before
    // the dialog is on screen, when isVisible would still be false. Before InitDialog there are no
    // rows and the answer is false.
    return found != rows_.end() && !found->second.second->isHidden();
}

// A short name from the field definitions wins and gets a colon; the fallback is returned as
// given. Until InitDialog has filled fields_, the fallback is what comes back.
std::string CAddEditEventDlg::PartLabel(int32_t part, const char* fallback) const {
    if (fields_ != nullptr && event_ != nullptr)
        for (int32_t i = 1; i <= fields_->GetCount(); ++i) {
            // The definition list counts from 1.
            const CAXFieldDefinition* d = fields_->GetDefinition(i);
            if (d != nullptr && d->m_FieldID == part && !d->m_ShortName.IsEmpty()) return StdString(d->m_ShortName) + ":";
        }
    return fallback;
}

// A logical column takes two grid columns, label then input: column 1 puts the label in grid
// column 2 and the input in 3, which matches the stretch InitDialog gives to columns 1 and 3.
void CAddEditEventDlg::AddRow(int32_t part, int labelId, const char* fallback, QWidget* input, int row, int column,
                              QWidget* extra) {
    auto* label = Named(new QLabel(FromAnsi(PartLabel(part, fallback)), this), labelId);
    grid_->addWidget(label, row, column * 2);
    if (extra != nullptr) {
        auto* both = new QHBoxLayout();
        both->addWidget(input, 1);
        both->addWidget(extra);
        grid_->addLayout(both, row, column * 2 + 1);
    } else {
        grid_->addWidget(input, row, column * 2 + 1);
    }
    // The label names its field in the texts that refuse what was typed.
    label->setBuddy(input);
    rows_[part] = {label, input};
    // A row that is not shown is still created and only hidden, so SaveToEvent can read its
    // control without testing for null.
    const bool shown = PartVisible(part);
    label->setVisible(shown);
    input->setVisible(shown);
    if (extra != nullptr) extra->setVisible(shown);
    if (PartSecurity(part) == kFieldReadOnly) input->setEnabled(false);
}

void CAddEditEventDlg::InitDialog() {
    // A second call does nothing, so a caller may build the dialog early and still use DoModal.
    // Without an event built_ stays false and no control exists.
    if (built_ || event_ == nullptr) return;
    built_ = true;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    fields_ = std::make_unique<CAXFieldDefinitionList>();
    // The copy is limited to this event's record kind and definition. It serves the labels, the
    // custom field tab and the number check in ValidateEvent; without a lookup it stays empty.
    if (lookup != nullptr && lookup->m_fieldDefinitions.list != nullptr)
        lookup->m_fieldDefinitions.list->CopyMatching(*fields_, event_->GetRecordKind(), event_->m_definitionId, true);
    setWindowTitle(FromAnsi(definition_ != nullptr ? StdString(definition_->m_Name) : std::string("Event")));

    auto* layout = new QVBoxLayout(this);
    grid_ = new QGridLayout();
    grid_->setColumnStretch(1, 1);
    grid_->setColumnStretch(3, 1);
    layout->addLayout(grid_);

    // Entered by.
    by_ = Named(new QComboBox(this), kCtlEventBy);
    if (event_->m_byUser == kSystemUser) {
        AddComboEntry(by_, "System", kSystemUser);
        by_->setCurrentIndex(0);
    } else if (lookup != nullptr) {
        CAXDropdownData users;
        lookup->FillUserDropdown(users, true, true, false, event_->m_byUser, false, false);
        FillComboFromDropdown(by_, users);
        // An author who is missing from the user list gets an entry of their own, so the box can
        // show them and OK does not replace them with somebody else. The value -1 means no user
        // and gets no entry.
        if (!SelectComboId(by_, event_->m_byUser) && event_->m_byUser != -1) {
            CAXString name;
            lookup->FormatUserName(name, event_->m_byUser);
            AddComboEntry(by_, StdString(name), event_->m_byUser);
            SelectComboId(by_, event_->m_byUser);
        }
    }
    AddRow(CEventDefinition::kPartBy, 2743, "Entered by:", by_, 0, 0);

    // Entered date.
    date_ = Named(new CNVDateTimeCtrl(this), kCtlEventDate);
    // An event is dated by its day (the project keeps no time for it): a
    // time of day is shown only where the date carries one.
    SetupDatePicker(date_, event_->m_date.IsSet() && event_->m_date.GetSecondsOfDay() != 0);
    SetPickerValue(date_, event_->m_date);
    AddRow(CEventDefinition::kPartDate, 2744, "Entered Date:", date_, 0, 1);
    // The label names the date field in its texts.
    rows_[CEventDefinition::kPartDate].first->setBuddy(date_);

    // Assignees.
    assignees_ = Named(new QListWidget(this), kCtlEventAssignees);
    assignees_->setMaximumHeight(90);
    if (lookup != nullptr) {
        CAXDropdownData users;
        lookup->FillUserDropdown(users, true, true, false, 0, false, false);
        for (int32_t i = 1; i <= users.GetCount(); ++i) {
            int32_t id = 0;
            CAXString name;
            users.GetAt(i, &id, &name);
            auto* item = new QListWidgetItem(FromAnsi(StdString(name)), assignees_);
            item->setData(Qt::UserRole, id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // IndexOfValue counts from 1, so 0 means the user is not among the assignees.
            item->setCheckState(event_->m_assignees.IndexOfValue(id) != 0 ? Qt::Checked : Qt::Unchecked);
        }
    }
    AddRow(CEventDefinition::kPartAssignTo, 2746, "Assigned To:", assignees_, 1, 0);

    // Hours.
    hours_ = Named(new CAXEdit(this), kCtlEventHours);
    hours_->SetNumberRule(NumberRule::Decimal(0, kMostEventHours));
    // A negative time means that no hours were entered and leaves the box empty, while 0 is shown
    // as a real value. SaveToEvent turns an empty box back into -1.
    if (event_->m_timeSpent >= 0) hours_->setText(FromAnsi(DecimalNormalForm(event_->m_timeSpent)));
    auto* hoursLabel = Named(new QLabel(QStringLiteral("hours"), this), 2750);
    AddRow(CEventDefinition::kPartHours, 2747, "Time Spent:", hours_, 1, 1, hoursLabel);

    // Resulting state.
    state_ = Named(new QComboBox(this), kCtlEventState);
    AddComboEntry(state_, "<not set>", kStateNotSet);
    if (definition_ != nullptr && workflow_ != nullptr)
        for (int32_t i = 1; i <= definition_->m_RsltStates.GetCount(); ++i) {
            const int32_t state = definition_->m_RsltStates.GetValueAt(i);
            AddComboEntry(state_, StdString(workflow_->GetStateName(state)), state);
        }
    // A stored state that the definition does not offer is shown as "<not set>".
    if (!SelectComboId(state_, event_->m_resultState)) SelectComboId(state_, kStateNotSet);
    AddRow(CEventDefinition::kPartResultingState, 2748, "Resulting State:", state_, 2, 0);

    // Release version: the sorted list when versions come from the list only.
    const CAXDbOptions* options = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr;
    // One option drives both the control id and whether a version can be typed: a nonzero format
    // allows picking only.
    const bool listOnly = options != nullptr && options->m_versionFieldFormat != 0;
    version_ = Named(new QComboBox(this), listOnly ? kCtlEventVersionSorted : kCtlEventVersion);
    version_->setEditable(!listOnly);
    if (lookup != nullptr) {
        CAXDropdownData versions;
        lookup->FillListDropdown(kEventCodeVersions, &versions, 0, false, false, 0);
        FillComboFromDropdown(version_, versions);
    }
    const QString release = FromAnsi(StdString(event_->m_releaseText));
    int found = release.isEmpty() ? -1 : version_->findText(release, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A stored release that the list lacks is put on top, because a box that cannot be edited
    // could not show it otherwise. The match respects case, so "v2" does not find "V2".
    if (found < 0 && !release.isEmpty()) {
        version_->insertItem(0, release, 0);
        found = 0;
    }
    version_->setCurrentIndex(found >= 0 ? found : (version_->count() > 0 ? 0 : -1));
    // Must follow setCurrentIndex, which copies the chosen entry into the edit line. For an event
    // without a release the line would otherwise show the first version in the list.
    if (version_->isEditable()) version_->setEditText(release);
    AddRow(CEventDefinition::kPartReleaseVersion, 2762, "Release Version:", version_, 2, 1);

    // Notes.
    notes_ = Named(new QPlainTextEdit(this), kCtlEventNotesEdit);
    // Preset notes replace those of the event, so PresetNotes has to be called before the dialog
    // is built.
    notes_->setPlainText(FromAnsi(presetNotes_.empty() ? StdString(event_->m_notes) : presetNotes_));
    auto* notesLabel = Named(new QLabel(FromAnsi(PartLabel(CEventDefinition::kPartNotes, "Notes:")), this), 2749);
    layout->addWidget(notesLabel);
    layout->addWidget(notes_, 1);
    // The notes sit below the grid at full width, not in an AddRow row, so registering, hiding and
    // locking them is done by hand here.
    rows_[CEventDefinition::kPartNotes] = {notesLabel, notes_};
    const bool notesShown = PartVisible(CEventDefinition::kPartNotes);
    notesLabel->setVisible(notesShown);
    notes_->setVisible(notesShown);
    // Read-only, not disabled, so that long notes can still be scrolled and selected.
    notes_->setReadOnly(readOnly_ || PartSecurity(CEventDefinition::kPartNotes) == kFieldReadOnly);

    // Custom fields and attachments.
    tabs_ = Named(new QTabWidget(this), kCtlEventTabs);
    const bool hasCustom = fields_->CountCustomFields(event_->GetRecordKind(), event_->m_definitionId) > 0;
    if (hasCustom) {
        // Created without a parent; addTab hands it to the tab widget, which then deletes it with
        // the dialog.
        customFields_ = new CCustomFieldEditViewTab();
        customFields_->Init(mode_, fields_.get(), document_ != nullptr ? document_->GetFieldSecurity() : nullptr,
                            event_->GetCustomValues(), lookup, document_, readOnly_, 0,
                            options != nullptr && options->m_versionFieldFormat == 0, true, false, parent_);
        tabs_->addTab(customFields_, FromAnsi(WithTerms(document_, "%CFTB_L%")));
    }
    if (definition_ != nullptr && definition_->m_AllowAttch != 0) {
        attachments_ = new CFileAttachmentsTab();
        // The tab gets the address of the event's own attachment list, and SaveToEvent has no step
        // for attachments.
        attachments_->Setup(&event_->m_attachments, document_, readOnly_, event_->GetAddAttachmentRight(),
                            event_->GetRemoveAttachmentRight(), event_->GetViewAttachmentRight());
        tabs_->addTab(attachments_, QStringLiteral("Attachments"));
    }
    layout->addWidget(tabs_, 1);
    tabs_->setVisible(tabs_->count() > 0);

    // The buttons.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok_ = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    cancel_ = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    ok_->setDefault(true);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

    // Runs after the rows are built, so it also locks inputs that field security left enabled. The
    // custom field and attachment tabs were given readOnly_ when they were set up.
    if (readOnly_) {
        cancel_->hide();
        for (QWidget* input : {static_cast<QWidget*>(by_), static_cast<QWidget*>(date_),
                               static_cast<QWidget*>(assignees_), static_cast<QWidget*>(hours_),
                               static_cast<QWidget*>(version_), static_cast<QWidget*>(state_)})
            input->setEnabled(false);
        notes_->setReadOnly(true);
    }
    // The opening size is the smallest.
    adjustSize();
    setMinimumSize(size());
}

int CAddEditEventDlg::DoModal() {
    InitDialog();
    return ExecDialog(this);
}

// Reads the controls directly, so InitDialog must have run. Parts hidden or read-only by security
// keep the event's values, except where the definition itself dictates the value: assignees
// cleared, time not tracked, or fewer than two resulting states.
void CAddEditEventDlg::SaveToEvent() {
    if (event_ == nullptr) return;
    auto storable = [this](int32_t part) { return PartSecurity(part) != kFieldHidden && PartSecurity(part) != kFieldReadOnly; };
    if (storable(CEventDefinition::kPartBy) && event_->m_byUser != kSystemUser)
        event_->m_byUser = SelectedComboId(by_, event_->m_byUser);
    if (storable(CEventDefinition::kPartDate)) {
        CNVBaseDateTime value;
        GetPickerValue(date_, value);
        event_->m_date = CNVDate(value);
    }
    if (definition_ != nullptr) {
        // For kAssignNew the checked users replace the whole list, so unchecking someone removes
        // them. kAssignClears empties it whatever the security says, and other effects leave the
        // assignees untouched.
        if (definition_->m_AssignEff == kAssignNew && storable(CEventDefinition::kPartAssignTo)) {
            event_->ClearAssignees();
            for (int i = 0; i < assignees_->count(); ++i)
                if (assignees_->item(i)->checkState() == Qt::Checked)
                    event_->m_assignees.AppendValue(assignees_->item(i)->data(Qt::UserRole).toInt());
        } else if (definition_->m_AssignEff == kAssignClears) {
            event_->ClearAssignees();
        }
        if (definition_->m_TimeTrk == 0) {
            event_->m_timeSpent = -1;
        } else if (storable(CEventDefinition::kPartHours)) {
            // OK has read the box whole before (CheckTypedFields): no hours, or the number typed.
            const NumberReading hours = hours_->ReadNumber();
            // An empty box gives -1, a typed 2.5 gives 2.5, and a typed 0 stays 0.
            event_->m_timeSpent = hours.Readable() && !hours.empty ? hours.value : -1;
        }
        const int32_t results = definition_->m_RsltStates.GetCount();
        // Three possible states take the user's choice, exactly one is stored without asking, and
        // none stores 0, which differs from the -2 of "<not set>".
        if (results >= 2) {
            if (storable(CEventDefinition::kPartResultingState))
                event_->m_resultState = SelectedComboId(state_, kStateNotSet);
        } else {
            event_->m_resultState = results == 1 ? definition_->m_RsltStates.GetValueAt(1) : 0;
        }
    }
    // The text box separates lines with a bare line feed, while the event stores carriage return
    // and line feed: "a" and "b" on two lines grow from three characters to four.
    if (storable(CEventDefinition::kPartNotes)) event_->m_notes = ToAnsi(notes_->toPlainText().replace('\n', QStringLiteral("\r\n"))).c_str();
    if (storable(CEventDefinition::kPartReleaseVersion)) event_->m_releaseText = ComboText(version_).c_str();
    if (customFields_ != nullptr) customFields_->StoreValues();
}

// Checks the event, not the controls, so SaveToEvent must have run before. The first kind of
// problem found is shown and ends the check; without an event the answer is false.
bool CAddEditEventDlg::ValidateEvent() {
    if (event_ == nullptr) return false;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // Number fields must read as numbers of their field (a stored value the
    // box never held among them).
    bool customOk = true;
    for (int32_t i = 1; fields_ != nullptr && i <= fields_->GetCount(); ++i) {
        const CAXFieldDefinition* d = fields_->GetDefinition(i);
        NumberRule rule;
        // Passes over fields that are not edit boxes and those for which CustomNumberRule yields
        // no number rule.
        if (d == nullptr || d->m_FieldType != kFieldTypeEditBox || !CustomNumberRule(d->m_FieldOpts, &rule)) continue;
        const char* text = event_->m_customValues.GetValueText(d->GetRecordId());
        // A field without any stored value passes here; whether it may be missing is left to the
        // required-field check below.
        if (text != nullptr && !ReadNumberText(text, rule).Readable()) customOk = false;
    }
    if (!customOk) {
        ShowMessage("One or more custom fields are invalid.\n     ", kMbOk | kMbIconWarning);
        return false;
    }
    // Follows the number check, so that check sees the texts as they were stored.
    event_->NormalizeNumericFields(lookup);
    CAdvDynamicArray missing;
    if (!event_->ValidateRequiredFields(lookup, missing)) {
        std::string text = "The following field(s) are required:\n     ";
        for (int32_t i = 1; i <= missing.GetCount(); ++i) {
            // Keeps the low 16 bits, the part number in the packing PartSecurity uses: 196613
            // gives 5.
            const int32_t part = missing.GetValueAt(i) & 0xFFFF;
            const char* fallback = part == CEventDefinition::kPartBy            ? "Entered by"
                                   : part == CEventDefinition::kPartDate        ? "Entered Date"
                                   : part == CEventDefinition::kPartAssignTo    ? "Assigned To"
                                   : part == CEventDefinition::kPartHours       ? "Time Spent"
                                   : part == CEventDefinition::kPartResultingState ? "Resulting State"
                                   : part == CEventDefinition::kPartReleaseVersion ? "Release Version"
                                   : part == CEventDefinition::kPartNotes       ? "Notes"
                                                                                : "Field";
            std::string name = PartLabel(part, fallback);
            // PartLabel adds a colon to a short name but not to these fallbacks, so "Effort:" is
            // cut to "Effort" for the list.
            if (!name.empty() && name.back() == ':') name.pop_back();
            text += name + "\n     ";
        }
        ShowMessage(text, kMbOk | kMbIconWarning);
        return false;
    }
    // The dates are checked against the other events of the defect, which needs the parent; an
    // empty message means there is no objection.
    if (parent_ != nullptr) {
        CAXString message;
        event_->ValidateDates(parent_->m_events, message);
        if (!message.IsEmpty()) {
            ShowMessage(StdString(message), kMbOk | kMbIconWarning);
            return false;
        }
    }
    return true;
}

// In view mode OK just closes. Otherwise the order is fixed: typed text must be readable before it
// is stored, and validation reads what was stored. After a refusal by ValidateEvent or onAccept_
// the event therefore already holds the dialog's values.
void CAddEditEventDlg::accept() {
    if (mode_ != 2) {
        // A typed date or number that the dialog cannot read is refused,
        // naming its field, never read as another one.
        if (!CheckTypedFields(this)) return;
        SaveToEvent();
        if (!ValidateEvent()) return;
        // Sent from here, a refusal leaves the dialog open with what was typed.
        if (onAccept_ && !onAccept_()) return;
    }
    QDialog::accept();
}
