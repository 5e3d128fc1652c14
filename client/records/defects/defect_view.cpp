/*
 * Shows one defect in a window of fields and tab pages and carries what the user enters back into
 * the record. BuildTemplate and InitializeView make the controls, SetupForItem ties them to a
 * document and a mode, LoadFields fills them and SaveFields reads them back. Actions that need a
 * current record store the controls first, change the record, then refill the controls from it.
 * While showing_ is true, the store methods do nothing, so half-filled controls cannot reach the
 * record; currentReportedBy_ is the 1-based number of the reported-by record on show. A save sends
 * new attachments first and the defect last.
 */
#include "client/records/defects/defect_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/records/defects/attachments.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_controls.h"
#include "client/records/defects/defect_list_view.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/event_dialog.h"
#include "client/records/defects/mail_dialogs.h"
#include "client/records/defects/people_dialogs.h"
#include "client/reports/html_preview.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/document/client_host.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/change_notification.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/session_rights.h"
#include "model/style_sheet.h"
#include "model/user.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

// The list that fills the configuration drop-down, both in SetupForItem and in
// FillReportedByLists.
constexpr int32_t kCodeScfg = AXFourCC("scfg");
// The record kinds under which kTabViewFinder opens a finder: cust when the person's IsCustomer is
// set, user otherwise.
constexpr int32_t kCodeUser = AXFourCC("user");
constexpr int32_t kCodeCust = AXFourCC("cust");
// The company field, which the find-customer dialog shows only when it is visible.
constexpr int32_t kFieldCompany = 39;

// Rights of the defect view.
constexpr int32_t kRightViewUsers = 6;
constexpr int32_t kRightEditUsers = 7;
// Either of these two rights enables the button that views a configuration. The edit right also
// makes the configuration open for editing, unless this view is itself in view mode.
constexpr int32_t kRightViewConfigs = 15;
constexpr int32_t kRightEditConfigs = 16;
constexpr int32_t kRightViewCustomers = 57;
constexpr int32_t kRightEditCustomers = 58;
constexpr int32_t kRightNotifyTab = 79;
constexpr int32_t kRightWorkflowTab = 80;
constexpr int32_t kRightSetupVersions = 93;
constexpr int32_t kRightAddAttachments = 94;
constexpr int32_t kRightRemoveAttachments = 95;
constexpr int32_t kRightViewAttachments = 96;
constexpr int32_t kRightNotifyAdd = 97;
constexpr int32_t kRightNotifyRemove = 98;
constexpr int32_t kRightAddReportedBy = 99;
constexpr int32_t kRightRemoveReportedBy = 100;
constexpr int32_t kRightHistoryTab = 101;
constexpr int32_t kRightOverride = 131;

QString Shown(const CAXString& s) {
    return FromAnsi(StdString(s));
}

// Windows line breaks in the record, plain ones in the edit controls.
QString FromRecordText(const CAXString& s) {
    QString text = Shown(s);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Folds CRLF to a plain line feed before expanding, so that text which already holds CRLF does not
// get a second carriage return: "a\r\nb" becomes "a\nb" and then "a\r\nb" again. The second
// replacement alone would give "a\r\r\nb".
CAXString ToRecordText(const QString& text) {
    QString copy = text;
    copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    copy.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return CAXString(ToAnsi(copy).c_str());
}

// Cuts blanks, tabs and line breaks at both ends; text made of nothing else gives an empty string.
// For "  ab " the first kept index is 2 and the last 3, so two characters are taken from index 2.
std::string TrimmedText(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A line edit's text as the record keeps it (at most 255 characters).
CAXString EditText(const QLineEdit* edit) {
    std::string text = ToAnsi(edit->text());
    // The limit is applied again after the conversion: setMaxLength counts the characters of the
    // QString, while this counts the bytes that go into the record, and the two can differ if a
    // character takes more than one byte.
    if (text.size() > static_cast<size_t>(CDefect::kSummaryMax)) text.resize(CDefect::kSummaryMax);
    return CAXString(text.c_str());
}

QLabel* FieldLabel(QWidget* parent, int id, const char* text) {
    return Named(new QLabel(QString::fromLatin1(text), parent), id);
}

// The names of the defect's custom number fields whose text is no number
// the field can hold, quoted and joined ("\"Count\", \"Cost\""); empty when none.
std::string InvalidNumberFields(CDefect& defect, CAXLookup* lookup) {
    // Without a lookup there are no definitions and the loop below does not run, so the answer is
    // empty.
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    std::string names;
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        // Definitions are numbered from 1 to GetCount, like the other record lists in this view.
        const CAXFieldDefinition* d = definitions->GetDefinition(i);
        // Keeps definitions that belong to defects as such, are custom fields and are edited as
        // text. Drop-downs, dates and check boxes have no typed number to judge.
        if (d == nullptr || d->m_EntityType != kRecordKindDefect || d->m_EntityRID != 0 ||
            d->m_FieldID < kFirstCustomFieldId || d->m_FieldType != kFieldTypeEditBox)
            continue;
        // Values are looked up by the definition's record id, not by its field id. An empty value
        // passes; a field is reported when NormalNumberText answers true but gives a text other
        // than the stored one. SaveFields has to run first: it puts main-page numbers through
        // NumberTextToStore, so a typed "-0" is already "0" here and is not reported for its
        // spelling.
        const CAXString* value = defect.m_customValues.GetValueString(d->m_recordId);
        CAXString normal;
        if (value == nullptr || value->IsEmpty() || !d->NormalNumberText(*value, normal) ||
            normal.Compare(*value) == 0)
            continue;
        names += (names.empty() ? "\"" : ", \"") + StdString(d->m_ShortName) + "\"";
    }
    return names;
}

}  // namespace

// ---------------------------------------------------------------- window

CDefectViewWindow::CDefectViewWindow(CDBDoc* document) : CItemDlgBase(document) {
    SetPlacementName("DefectViewPos");
    SetViewTemplate(kTemplateDefectView);
    SetIcon(ApplicationIcon());
}

// The Edit menu belongs to the main window and is shared, so a view whose front page has its own
// items puts them back when its window becomes active. InsertEditMenuItems takes out earlier ones
// first, so repeated activation does not double them.
void CDefectViewWindow::OnMDIActivate(bool activate) {
    CItemDlgBase::OnMDIActivate(activate);
    if (activate && view_.CurrentPlace() != kPlaceElsewhere) view_.InsertEditMenuItems();
}

// ---------------------------------------------------------------- set-up

CDefectView::CDefectView() = default;
CDefectView::~CDefectView() = default;

// Lays out the upper fields in a grid of four columns, labels in 0 and 2 and controls in 1 and 3,
// then the tab control, then the button row. The tab control is left empty here; InitializeView
// adds its pages. The template number is not used, and the wanted window size goes out through
// size.
bool CDefectView::BuildTemplate(int, QSize* size) {
    auto* layout = new QVBoxLayout(this);
    upper_ = new QGridLayout();
    // The two control columns share the extra width, so the labels keep their natural size.
    upper_->setColumnStretch(1, 1);
    upper_->setColumnStretch(3, 1);
    auto addLabel = [this](int id, const char* text, int32_t field) {
        QLabel* label = FieldLabel(this, id, text);
        // Each label is kept with its field number. ApplyLabels finds the text for it by that
        // number, and EnableControlsForMode uses it to hide the label together with its control.
        labels_.emplace_back(field, label);
        return label;
    };
    summary_ = Named(new QLineEdit(this), kCtlSummary);
    summary_->setMaxLength(CDefect::kSummaryMax);
    status_ = Named(new QLabel(QStringLiteral("New"), this), kCtlStatus);
    upper_->addWidget(addLabel(1525, "%SUMM_L%:", 2), 0, 0);
    upper_->addWidget(summary_, 0, 1);
    upper_->addWidget(addLabel(1526, "%STAT_L%:", 6), 0, 2);
    upper_->addWidget(status_, 0, 3);
    disposition_ = Named(new QComboBox(this), kCtlDisposition);
    type_ = Named(new QComboBox(this), kCtlType);
    priority_ = Named(new QComboBox(this), kCtlPriority);
    product_ = Named(new QComboBox(this), kCtlProduct);
    component_ = Named(new QComboBox(this), kCtlComponent);
    reference_ = Named(new QLineEdit(this), kCtlReference);
    reference_->setMaxLength(255);
    severity_ = Named(new QComboBox(this), kCtlSeverity);
    enteredBy_ = Named(new QComboBox(this), kCtlEnteredBy);
    dateEntered_ = Named(new CNVDateTimeCtrl(this), kCtlDateEntered);
    SetupDatePicker(dateEntered_, false);
    struct Cell {
        int labelId;
        const char* text;
        int32_t field;
        QWidget* control;
    };
    // The texts are raw term tokens; ApplyLabels replaces them once the document is known. A field
    // added here also needs its token and number in the two tables of ApplyLabels and an apply
    // call in EnableControlsForMode, or its label keeps the token and its security is not applied.
    const Cell cells[] = {
        {1527, "%DISP_L%:", 43, disposition_}, {1528, "%TYPE_L%:", 4, type_},
        {1529, "%PRIO_L%:", 5, priority_},     {1530, "%PROD_L%:", 3, product_},
        {1531, "%COMP_L%:", 24, component_},   {1532, "%REFR_L%:", 25, reference_},
        {1533, "%SEVR_L%:", 33, severity_},    {1534, "%ENTB_L%:", 28, enteredBy_},
        {1535, "%ENTD_L%:", 27, dateEntered_},
    };
    // Row 0 holds the summary and the status, so these cells start in row 1, two to a row. The
    // nine cells fill rows 1 to 4 and the left half of row 5; the loop ends with row 5 and column
    // 1, and the custom fields go to row 6.
    int row = 1, column = 0;
    for (const Cell& c : cells) {
        upper_->addWidget(addLabel(c.labelId, c.text, c.field), row, column * 2);
        upper_->addWidget(c.control, row, column * 2 + 1);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
    // The two main-page custom fields take the row below the last field.
    const int customRow = column == 0 ? row : row + 1;
    // Two hidden slots are made whether or not the project uses them. A definitionId of 0 marks a
    // slot as unused, and the load, store and security loops skip it. The placeholder is a
    // CAXEdit, which SetupMainCustomFields keeps for text fields and replaces for the other types.
    for (int i = 0; i < 2; ++i) {
        auto* label = Named(new QLabel(QStringLiteral("Static"), this), i == 0 ? 2144 : 2147);
        auto* edit = Named(new CAXEdit(this), i == 0 ? 2145 : 2148);
        label->hide();
        edit->hide();
        upper_->addWidget(label, customRow, i * 2);
        upper_->addWidget(edit, customRow, i * 2 + 1);
        mainCustom_.push_back(MainCustomField{0, 0, 0, false, label, edit});
    }
    layout->addLayout(upper_);
    auto* tabs = Named(new QTabWidget(this), kCtlPageTabs);
    layout->addWidget(tabs, 1);
    auto* buttons = new QHBoxLayout();
    auto* previous = Named(new QPushButton(QStringLiteral("<"), this), kCtlPrevious);
    auto* next = Named(new QPushButton(QStringLiteral(">"), this), kCtlNext);
    previous->setFixedWidth(36);
    next->setFixedWidth(36);
    buttons->addWidget(previous);
    buttons->addWidget(next);
    buttons->addStretch(1);
    auto* lockedBy = Named(new QPushButton(QStringLiteral("Locked By?"), this), kCtlLockedBy);
    lockedBy->hide();
    buttons->addWidget(lockedBy);
    buttons->addWidget(Named(new QPushButton(QStringLiteral("Cancel"), this), kCtlCancelClose));
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), kCtlOkAdd);
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    *size = QSize(720, 560);
    return true;
}

void CDefectView::AttachControls() {
    InitializeView();
}

// Adds the pages in their fixed order. The custom, workflow, notify, history and source code pages
// depend on the project or on a right, and a null page pointer means that the page is absent; code
// that touches such a page has to test its pointer first.
void CDefectView::InitializeView() {
    recordKind_ = kRecordKindDefect;
    // Without the tab control no page can be inserted.
    if (tabs_ == nullptr) return;
    detail_ = new CDefectDetailWnd(this);
    InsertPropertyPageTab(157, "Detail", detail_);
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // The page is left out when the project defines no custom field for defects.
    if (lookup != nullptr && lookup->CountCustomFields(kRecordKindDefect, 0) > 0) {
        customFields_ = new CCustomFieldEditViewTab();
        CAXString label;
        // A project can name this tab itself; a missing or empty name falls back to the fixed one.
        if (!lookup->GetDisplayText(label, 26000, 28) || label.IsEmpty()) label = "Custom Fields";
        InsertPropertyPageTab(450, StdString(label), customFields_);
        // A choice on this page starts the same relationship pass as a choice in the drop-downs of
        // the main page.
        customFields_->onSelectionChanged = [this](int32_t field) { OnRelationshipChange(field); };
    }
    if (HasRight(kRightWorkflowTab)) {
        workflow_ = new CWorkFlowTab(this);
        InsertPropertyPageTab(158, "Workflow", workflow_);
    }
    workaround_ = new CWorkaroundTab();
    InsertPropertyPageTab(159, "Workaround", workaround_);
    if (HasRight(kRightNotifyTab)) {
        notify_ = new CNotifyTab(this);
        InsertPropertyPageTab(260, "Notify", notify_);
    }
    if (HasRight(kRightHistoryTab)) {
        history_ = new CHistoryTab();
        InsertPropertyPageTab(303, "History", history_);
    }
    if (HasRight(kRightSccTab)) {
        sccTab_ = new CSCCIDefectTab();
        sccTab_->SetHost(this);
        InsertPropertyPageTab(kTemplateSccTab, "Source Code", sccTab_);
    }
    detail_->configureVersion->setToolTip(FromAnsi(WithTerms(document_, "Configure %VERS_L%")));
    detail_->viewConfiguration->setToolTip(FromAnsi(WithTerms(document_, "View %TCFG_L%")));
    detail_->viewFinder->setToolTip(QStringLiteral("View User/Customer"));
    detail_->findCustomer->setToolTip(QStringLiteral("Find Customer"));
    tabs_->setCurrentIndex(0);
    // Connected after the first page is chosen, so that choice does not touch the menu. On a
    // change the items of the page just left are taken out first; new ones go in only when the new
    // page has a list they can act on.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int) {
        RemoveEditMenuItems();
        if (CurrentPlace() != kPlaceElsewhere) InsertEditMenuItems();
    });
    // Selection changes of the drop-downs follow the field relationships.
    const std::pair<QComboBox*, int32_t> related[] = {{type_, 4},      {product_, 3},  {disposition_, 43},
                                                      {priority_, 5},  {component_, 24}, {severity_, 33}};
    for (const auto& [combo, field] : related) {
        // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
        const int32_t f = field;
        // activated comes from a choice by the user and not from setCurrentIndex, so filling a
        // list from code does not start a relationship pass.
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, f](int) { OnRelationshipChange(f); });
    }
    SetupMainCustomFields();
}

QWidget* CDefectView::GetFirstFocusControl() {
    return summary_;
}

// Denies when there is no document or no security record, so a view that is not yet set up offers
// nothing that depends on a right.
bool CDefectView::HasRight(int32_t right) const {
    return document_ != nullptr && document_->GetSecurity() != nullptr && document_->GetSecurity()->HasRight(right);
}

// Field security keeps one set for adding and one for records that exist; viewing uses the edit
// set as well.
int16_t CDefectView::SecuritySet() const {
    return mode_ == kModeAdd || mode_ == kModeAddAndClose ? kFieldSecurityAdd : kFieldSecurityEdit;
}

// Without a security list a field counts as read-write, the opposite default to HasRight. The
// number can also be the packed one of an event's part, as ShowSelectedEventNotes passes it.
int16_t CDefectView::FieldLevel(int32_t field, int16_t set) const {
    const CFieldSecurityList* security = document_ != nullptr ? document_->GetFieldSecurity() : nullptr;
    return security != nullptr ? security->GetFieldSecurity(field, set) : kFieldReadWrite;
}

// Null when no record is loaded or when it is not a defect, so callers test the answer. The record
// stays owned by record_; the pointer is dead once CreateNewRecord resets it.
CDefect* CDefectView::GetDefect() const {
    return dynamic_cast<CDefect*>(record_.get());
}

// Puts the project's own terms into the labels. The tokens are resolved again from the templates
// on each call, not from the label's present text, so calling it twice does no harm.
void CDefectView::ApplyLabels() {
    for (auto& [field, label] : labels_) {
        const char* templates[] = {"%SUMM_L%:", "%STAT_L%:", "%DISP_L%:", "%TYPE_L%:", "%PRIO_L%:",
                                   "%PROD_L%:", "%COMP_L%:", "%REFR_L%:", "%SEVR_L%:", "%ENTB_L%:",
                                   "%ENTD_L%:"};
        // Runs parallel to templates: entry i of one belongs to entry i of the other, such as 43
        // with "%DISP_L%" at index 2. Both must be changed together.
        const int32_t fields[] = {2, 6, 43, 4, 5, 3, 24, 25, 33, 28, 27};
        for (size_t i = 0; i < std::size(fields); ++i)
            if (fields[i] == field) label->setText(FromAnsi(WithTerms(document_, templates[i])));
    }
    if (detail_ != nullptr) {
        const std::pair<QLabel*, const char*> detail[] = {
            {detail_->foundByLabel, "%FNDB_L%:"}, {detail_->dateLabel, "%DATE_L%:"},
            {detail_->versionLabel, "%VERS_L%:"}, {detail_->descriptionLabel, "%DESC_L%:"},
            {detail_->reproducedLabel, "%REPR_L%:"}, {detail_->stepsLabel, "%STEP_L%:"},
            {detail_->configurationLabel, "%TCFG_L%:"}, {detail_->otherLabel, "%HWSW_L%:"}};
        for (const auto& [label, text] : detail) label->setText(FromAnsi(WithTerms(document_, text)));
    }
    if (notify_ != nullptr)
        notify_->label->setText(FromAnsi(WithTerms(
            document_, "Users and customers in the following list will be notified whenever this %DFLS_L% changes:")));
}

// Gives the first custom fields of the project, in order of position, to the slots on the main
// page. With an option value of 2 and fields at positions 30, 10 and 20, the slots get those at 10
// and 20. It is called once, at the end of InitializeView; unused slots stay hidden.
void CDefectView::SetupMainCustomFields() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const CAXDbOptions* options = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr;
    // Held to 0 to 2 because BuildTemplate makes just two slots; a larger option value would index
    // past mainCustom_.
    const int count = options != nullptr ? std::clamp<int>(options->m_customFieldsOnMain, 0, 2) : 0;
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    if (definitions == nullptr || count == 0) return;
    std::vector<const CAXFieldDefinition*> customs;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* d = definitions->GetDefinition(i);
        if (d != nullptr && d->m_EntityType == kRecordKindDefect && d->m_EntityRID == 0 &&
            d->m_FieldID > kFirstCustomFieldId && d->m_deleted == 0)
            customs.push_back(d);
    }
    // Stable, so fields with equal positions keep the order of the definition list and land in the
    // same slots each time.
    std::stable_sort(customs.begin(), customs.end(), [](const CAXFieldDefinition* a, const CAXFieldDefinition* b) {
        return a->m_Position < b->m_Position;
    });
    for (int i = 0; i < count && i < static_cast<int>(customs.size()); ++i) {
        MainCustomField& slot = mainCustom_[static_cast<size_t>(i)];
        const CAXFieldDefinition* d = customs[static_cast<size_t>(i)];
        // The two ids serve different lookups: definitionId is the key of the value in
        // m_customValues, fieldId the number used for relationships and field security.
        slot.definitionId = d->GetRecordId();
        slot.fieldId = d->m_FieldID;
        slot.format = d->m_FieldOpts;
        slot.withTime = d->m_FieldOpts == kFieldOptsDateTime;
        slot.label->setText(Shown(d->m_ShortName) + QStringLiteral(":"));
        slot.label->show();
        QWidget* replaced = nullptr;
        // Drop-downs, check boxes and dates build a new control that takes the place of the text
        // box; a text field goes on using the box from BuildTemplate.
        switch (d->m_FieldType) {
            case kFieldTypePopup:
            case kFieldTypeVersionPopup: {
                auto* combo = Named(new QComboBox(this), i == 0 ? 2146 : 2149);
                const int32_t field = d->m_FieldID;
                connect(combo, qOverload<int>(&QComboBox::activated), this,
                        [this, field](int) { OnRelationshipChange(field); });
                replaced = combo;
                break;
            }
            case kFieldTypeCheckBox:
                // The check box carries the name itself, so the separate label is hidden.
                // EnableControlsForMode passes no label for it either, or the name would appear
                // twice.
                replaced = new QCheckBox(Shown(d->m_ShortName), this);
                slot.label->hide();
                break;
            case kFieldTypeDate: {
                auto* picker = Named(new CNVDateTimeCtrl(this), i == 0 ? 2195 : 2196);
                SetupDatePicker(picker, d->m_FieldOpts == kFieldOptsDateTime);
                picker->SetFieldName(StdString(d->m_ShortName));
                replaced = picker;
                break;
            }
            default: {
                // The cast holds because BuildTemplate put a CAXEdit into the slot and nothing has
                // replaced it yet.
                auto* edit = static_cast<CAXEdit*>(slot.control);
                // A size of 0 means no limit of its own; the box then keeps the one it has.
                if (d->m_MaxSize > 0) edit->setMaxLength(d->m_MaxSize);
                // The name is handed over because a refusal of typed text names its field, as in
                // "Count takes a whole number, such as 42."
                LimitToNumberFormat(edit, d->m_FieldOpts, StdString(d->m_ShortName));
                if (d->m_FieldOpts == kFieldOptsHyperlink) {
                    QAction* follow =
                        edit->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QLineEdit::TrailingPosition);
                    connect(follow, &QAction::triggered, edit, [edit] {
                        // Blanks around the address are dropped, and an empty field opens nothing.
                        // The text is read at the click, so a link that is typed but not saved yet
                        // is followed too.
                        const std::string link = TrimmedText(ToAnsi(edit->text()));
                        if (!link.empty()) ShowHtmlPreviewWindow(link, link, false, false);
                    });
                }
                edit->show();
                break;
            }
        }
        if (replaced != nullptr) {
            upper_->replaceWidget(slot.control, replaced);
            delete slot.control;
            // The load and store methods tell the kind of field by the dynamic type of this
            // pointer, so it must follow the exchange; the old control is gone.
            slot.control = replaced;
            replaced->show();
        }
    }
}

void CDefectView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                               bool ownsList, int32_t extra) {
    // Document and mode come first because the labels, the lists and SecuritySet below read them.
    // The labels, lists and hidden tabs are settled before the base class takes over with the
    // navigation list.
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    ApplyLabels();
    if (window_ != nullptr)
        window_->SetHelpTopic(mode == kModeAdd || mode == kModeAddAndClose ? "Add_defect.html"
                              : mode == kModeView                       ? "View_defect.html"
                                                                        : "Edit_defect.html");
    FillLookupLists();
    if (document_ != nullptr && document_->GetLookup() != nullptr) {
        CAXDropdownData configurations;
        document_->GetLookup()->FillListDropdown(kCodeScfg, &configurations, 0, true, false, 0);
        FillComboFromDropdown(detail_->configuration, configurations);
    }
    // The event list needs the same choice of security set as ShowSelectedEventNotes makes: 2 for
    // editing and viewing, 1 for adding.
    if (workflow_ != nullptr) workflow_->events->Setup(document_, mode == kModeEdit || mode == kModeView ? 2 : 1);
    if (history_ != nullptr) history_->history->Setup(document_);
    RemoveHiddenTabs();
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
    // EnableControlsForMode only enables or disables this button, so once hidden here it stays out
    // of sight.
    if (!HasRight(kRightSetupVersions)) detail_->configureVersion->hide();
}

// Adding shows just the mode and the term for a defect. Editing and viewing append the number, "
// #57" for defect 57 and " #---" while it has none, unless security hides the number, in which
// case the title must not give it away.
std::string CDefectView::GetModeTitlePrefix(int32_t mode) {
    std::string title = CItemDlgView::GetTitle(mode) + WithTerms(document_, "%DFUS_L%");
    if (mode != kModeEdit && mode != kModeView) return title;
    if (FieldLevel(1, kFieldSecurityEdit) == kFieldHidden) return title;
    const CDefect* defect = GetDefect();
    char number[32];
    if (defect == nullptr || defect->m_number == 0)
        std::snprintf(number, sizeof number, " #---");
    else
        std::snprintf(number, sizeof number, " #%d", defect->m_number);
    return title + number;
}

// Drops pages that would show nothing because security hides their fields. It runs once per view,
// as pages are destroyed here; the mode of the first set-up decides which security set counts.
void CDefectView::RemoveHiddenTabs() {
    if (tabsTrimmed_ || tabs_ == nullptr) return;
    tabsTrimmed_ = true;
    const int16_t set = SecuritySet();
    auto removeTab = [this](QWidget* page) {
        const int index = tabs_->indexOf(page);
        if (index >= 0) tabs_->removeTab(index);
    };
    if (workaround_ != nullptr && FieldLevel(55, set) == kFieldHidden) {
        // QTabWidget::removeTab does not delete the page, so that is done separately. The pointer
        // is cleared at once, since the load, store and security methods take null to mean that
        // the page does not exist.
        removeTab(workaround_);
        workaround_->deleteLater();
        workaround_ = nullptr;
    }
    if (history_ != nullptr) {
        // The page goes only when its five fields are hidden together; the change list goes with
        // it.
        bool all = true;
        for (int32_t field : {51, 50, 53, 37, 52})
            if (FieldLevel(field, set) != kFieldHidden) all = false;
        if (all) {
            removeTab(history_);
            history_->deleteLater();
            history_ = nullptr;
        }
    }
    // Inner pages of the Detail tab whose every field is hidden.
    struct Page {
        int index;
        std::vector<int32_t> fields;
    };
    // The first number is an index into detail_->pages, not a tab position. indexOf finds the
    // position at the time, so removing one page does not upset the next. The attachments page,
    // index 3, is not listed and stays. A removed inner page is not deleted, so its controls can
    // still be filled and read.
    const Page pages[] = {{2, {13, 64}}, {1, {11, 58}}, {0, {9, 8, 12, 54}}};
    for (const Page& page : pages) {
        bool all = true;
        for (int32_t field : page.fields)
            if (FieldLevel(field, set) != kFieldHidden) all = false;
        if (all) {
            const int at = detail_->inner->indexOf(detail_->pages[page.index]);
            if (at >= 0) detail_->inner->removeTab(at);
        }
    }
}

// ---------------------------------------------------------------- pick lists

void CDefectView::FillPickList(int32_t field, QComboBox* combo) {
    // Refills a drop-down and selects what the record holds, not what the control showed before. A
    // choice that has not been stored yet would be lost, which is why OnLookupChange calls
    // SaveFields first.
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    CDefect* defect = GetDefect();
    if (lookup == nullptr || combo == nullptr) return;
    // With a defect at hand the values come from FillRelatedFieldValues, which is given the record
    // and the reported-by number and so can follow the record's other fields. Without one the
    // plain list of the field is used.
    CAXDropdownData data;
    if (defect != nullptr)
        lookup->FillRelatedFieldValues(data, field, defect, true, currentReportedBy_);
    else
        lookup->FillFieldValues(&data, field, true);
    FillComboFromDropdown(combo, data);
    if (defect != nullptr) SelectComboId(combo, defect->GetFieldIntValue(field, currentReportedBy_));
}

// Finds the drop-down of a field: first the built-in ones, then the main-page slots, then the
// Custom Fields page. The answer is null for a field that has none, such as a main-page slot that
// holds a text box, so callers must test it.
QComboBox* CDefectView::ComboOfField(int32_t field) const {
    switch (field) {
        case 3: return product_;
        case 4: return type_;
        case 5: return priority_;
        case 24: return component_;
        case 33: return severity_;
        case 43: return disposition_;
        case 11: return detail_->reproduced;
        case 12: return VersionCombo();
        case 13: return detail_->configuration;
        default: break;
    }
    for (const MainCustomField& m : mainCustom_)
        if (m.definitionId != 0 && m.fieldId == field) return dynamic_cast<QComboBox*>(m.control);
    return customFields_ != nullptr ? customFields_->FindPopupControl(field) : nullptr;
}

// The page holds two version boxes, one that takes typed text and one that only offers its list,
// and a project option decides which is in use. Reading or enabling the version has to go through
// here; ApplyReportedBySecurity hides the other box.
QComboBox* CDefectView::VersionCombo() const {
    const CAXDbOptions* options = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr;
    const bool listOnly = options != nullptr && options->m_versionFieldFormat != 0;
    return listOnly ? detail_->versionList : detail_->versionEditable;
}

// Fills the two person lists. A person who is no longer offered is missing afterwards, so code
// that shows a record selects its people again; LoadFields and ShowReportedByRecord add an entry
// for the missing one.
void CDefectView::FillLookupLists() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    CAXDropdownData entered;
    lookup->FillUserDropdown(entered, true, true, true, 0, true, false);
    FillComboFromDropdown(enteredBy_, entered);
    CAXDropdownData finders;
    lookup->FillUserDropdown(finders, true, true, false, 0, true, false);
    FillComboFromDropdown(detail_->foundBy, finders);
}

// ---------------------------------------------------------------- load

void CDefectView::ClearFields() {
    // Keeps SaveFields, StoreReportedByRecord and OnRelationshipChange from acting on half-cleared
    // controls. The flag ends as false whatever it was before, so LoadFields has to raise it again
    // after calling this.
    showing_ = true;
    summary_->clear();
    reference_->clear();
    if (workaround_ != nullptr) workaround_->workaround->clear();
    status_->setText(QStringLiteral("New"));
    if (detail_->reproduced->count() > 0) detail_->reproduced->setCurrentIndex(0);
    if (notify_ != nullptr) notify_->list->clear();
    if (workflow_ != nullptr) {
        workflow_->events->clear();
        workflow_->notes->clear();
    }
    if (history_ != nullptr) history_->history->clear();
    detail_->description->clear();
    detail_->steps->clear();
    detail_->other->clear();
    detail_->attachments->clear();
    detail_->selector->clear();
    {
        // Without the blocker the new value would come back as a step to another reported-by
        // record.
        const QSignalBlocker quiet(detail_->spin);
        detail_->spin->setRange(1, 1);
        detail_->spin->setValue(1);
    }
    detail_->position->setText(QStringLiteral("1 of 1"));
    currentReportedBy_ = 1;
    if (mode_ != kModeView) summary_->setFocus();
    showing_ = false;
}

// Empties the view and sets starting choices: the first entry for most drop-downs, the second for
// the product when there is one, the current user as the one who enters, and no version. The
// person lists are filled before the user is selected, as a selection needs its entry.
void CDefectView::ResetFields() {
    ClearFields();
    for (QComboBox* combo : {type_, priority_, severity_, component_, disposition_})
        if (combo->count() > 0) combo->setCurrentIndex(0);
    if (product_->count() > 1) product_->setCurrentIndex(1);
    if (history_ != nullptr)
        for (QLabel* value : history_->values) value->clear();
    FillLookupLists();
    if (document_ != nullptr) SelectComboId(enteredBy_, document_->GetCurrentUserId());
    VersionCombo()->setCurrentIndex(-1);
}

// The status is worked out by the record, so it must be asked for again after a change to the
// events. An empty status reads "New".
void CDefectView::SetStatusText() {
    CDefect* defect = GetDefect();
    CAXString status;
    if (defect != nullptr && document_ != nullptr) defect->GetFieldText(6, status, document_->GetLookup());
    status_->setText(status.IsEmpty() ? QStringLiteral("New") : Shown(status));
}

// Brings the record into the controls. Lists are filled before a value is selected in them, and
// the record selector before ShowReportedByRecord, which sets its index. At the end the controls
// are stored back and the snapshot is taken, so the record counts as unchanged from there on.
void CDefectView::LoadFields() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || document_ == nullptr) return;
    CAXLookup* lookup = document_->GetLookup();
    ClearFields();
    // An override of the workflow holds for one loaded record and ends when the next is loaded.
    overrideWorkflow_ = false;
    // Raised after ClearFields, which lowers it on its way out.
    showing_ = true;
    bool snapshotNow = false;
    // The Detail page works on a reported-by record, so a defect that has none gets an empty one
    // before anything is shown.
    if (defect->GetReportedByCount() == 0) {
        defect->AddReportedBy(new CReportedByRecord(), true);
        snapshotNow = true;
    }
    for (int32_t field : {4, 3, 43, 5, 24, 33}) FillPickList(field, ComboOfField(field));
    summary_->setText(Shown(defect->m_summary));
    // A summary longer than its field shows its start, not its end.
    summary_->home(false);
    // Entered by: an inactive or removed user is shown all the same.
    FillLookupLists();
    // 0 stands for nobody and gets no extra entry; any other id missing from the list is added
    // with its name. Otherwise the box would show someone else or nothing, and the next store
    // would write that into the record.
    if (!SelectComboId(enteredBy_, defect->m_enteredBy) && defect->m_enteredBy != 0 && lookup != nullptr) {
        CAXString name;
        lookup->FormatUserName(name, defect->m_enteredBy);
        AddComboEntry(enteredBy_, StdString(name), defect->m_enteredBy);
        SelectComboId(enteredBy_, defect->m_enteredBy);
    }
    SetPickerValue(dateEntered_, defect->m_dateEntered);
    reference_->setText(Shown(defect->m_reference));
    if (workaround_ != nullptr) workaround_->workaround->setPlainText(FromRecordText(defect->m_workaround));
    FillRecordSelector();
    ShowReportedByRecord(1);
    FillEventList();
    FillNotifyList();
    FillHistory();
    SetStatusText();
    LoadMainCustomFields();
    if (customFields_ != nullptr) {
        const CAXDbOptions* options = document_->GetDbOptionsRecord();
        // The page receives a pointer to this defect's own values and writes into them later, so
        // it must be set up again for each record loaded. SaveFields compares that address before
        // it lets the page store.
        customFields_->Init(mode_, lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr,
                            document_->GetFieldSecurity(), &defect->m_customValues, lookup, document_,
                            IsViewReadOnly(), options != nullptr ? options->m_customFieldsOnMain : 0,
                            options != nullptr && options->m_versionFieldFormat == 0, true, false, defect);
    }
    // Lowered before the store further down: SaveFields returns at once while the flag is up.
    showing_ = false;
    if (sccTab_ != nullptr) {
        // The source code page is initialised once, at the first load, and reset at each load.
        // EnableControlsForMode also waits for sccTabReady_.
        if (!sccTabReady_) {
            sccTab_->Init(document_);
            sccTabReady_ = true;
        }
        sccTab_->Reset();
    }
    EnableControlsForMode();
    if (mode_ != kModeView && summary_->isEnabled() && !summary_->isReadOnly()) {
        summary_->setFocus();
        // The caret at the summary's end, once the field has its width (a
        // new window is laid out when it is shown, after this): where the
        // summary is longer than the field, the caret stays at its start so
        // that the start stays in view.
        QPointer<QLineEdit> summary(summary_);
        ax::client::RunOutsideServerWaits(summary_, [summary] {
            // This runs later, when the window may already be closed; the QPointer is null then.
            if (summary == nullptr) return;
            const QMargins margins = summary->textMargins();
            const int room = summary->contentsRect().width() - margins.left() - margins.right() - 4;
            if (summary->fontMetrics().horizontalAdvance(summary->text()) <= room) summary->end(false);
        });
    }
    (void)snapshotNow;
    // Storing untouched controls can alter the form of a value, such as a plain line feed that
    // becomes CRLF. Doing it once before the snapshot puts record and snapshot in the same form,
    // so opening and closing a defect does not look like an edit.
    SaveFields(defect);
    TakeSnapshot(*defect);
    changed_ = 0;
}

// Rebuilds the list from the record and selects the last event. The rows point to the record's
// event objects, so this must run after events are added or removed.
void CDefectView::FillEventList() {
    if (workflow_ == nullptr) return;
    CDefect* defect = GetDefect();
    workflow_->events->clear();
    workflow_->notes->clear();
    for (int32_t i = 1; defect != nullptr && i <= defect->GetEventCount(); ++i)
        workflow_->events->AddEvent(defect->GetEventAt(i));
    const int count = workflow_->events->topLevelItemCount();
    // A date with its time is wider than the column's first width: the
    // column grows so that no date is cut off.
    if (count > 0) workflow_->events->FitDateColumn();
    if (count > 0) {
        QTreeWidgetItem* last = workflow_->events->topLevelItem(count - 1);
        // The selection is set quietly, and the notes are then shown by one direct call, which
        // also hides them when there are no events.
        const QSignalBlocker quiet(workflow_->events);
        last->setSelected(true);
        workflow_->events->scrollToItem(last);
    }
    ShowSelectedEventNotes();
}

void CDefectView::ShowSelectedEventNotes() {
    if (workflow_ == nullptr) return;
    const CNVEvent* event = workflow_->events->EventAt(workflow_->events->FirstSelectedRow());
    // Notes are secured per kind of event: the number joins the definition id in the upper 16 bits
    // with the part code in the lower. For definition 3 that is 3 << 16 = 196608 plus the part.
    // Without a selected event the notes are hidden as well.
    const bool visible =
        event != nullptr && FieldLevel((event->m_definitionId << 16) | CEventDefinition::kPartNotes,
                                       mode_ == kModeEdit || mode_ == kModeView ? 2 : 1) != kFieldHidden;
    workflow_->notesLabel->setVisible(visible);
    workflow_->notes->setVisible(visible);
    workflow_->notes->setPlainText(visible ? FromRecordText(event->m_notes) : QString());
}

void CDefectView::FillNotifyList() {
    if (notify_ == nullptr) return;
    CDefect* defect = GetDefect();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    notify_->list->clear();
    for (int32_t i = 1; defect != nullptr && i <= defect->m_notifyList.GetCount(); ++i) {
        const int32_t id = defect->m_notifyList.GetValueAt(i);
        // An entry of -1 names nobody and is not shown.
        if (id == -1) continue;
        CAXString name;
        if (lookup != nullptr) lookup->FormatUserName(name, id);
        auto* item = new QListWidgetItem(Shown(name), notify_->list);
        // RemoveNotifyRecipients works from this id, not from the name or the row; rows and list
        // positions can differ because of the skipped entries.
        item->setData(Qt::UserRole, id);
    }
}

void CDefectView::FillHistory() {
    if (history_ == nullptr) return;
    CDefect* defect = GetDefect();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (defect == nullptr) return;
    // The order is that of the labels and values on the History page. EnableControlsForMode holds
    // the same table to hide them, and the two must stay alike.
    const int32_t fields[5] = {51, 50, 52, 53, 37};
    for (int i = 0; i < 5; ++i) {
        CAXString text;
        defect->GetFieldText(fields[i], text, lookup);
        history_->values[i]->setText(Shown(text));
    }
    history_->history->Fill(*defect);
}

// Chooses how to show each value by the type of its control. The values are kept as text or as a
// number under the definition's id; a slot without a definition is passed over.
void CDefectView::LoadMainCustomFields() {
    CDefect* defect = GetDefect();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (defect == nullptr) return;
    for (MainCustomField& m : mainCustom_) {
        if (m.definitionId == 0) continue;
        const int32_t id = m.definitionId;
        const char* stored = defect->m_customValues.GetValueText(id);
        const std::string text = stored != nullptr ? stored : "";
        if (auto* combo = dynamic_cast<QComboBox*>(m.control)) {
            CAXDropdownData data;
            if (lookup != nullptr) lookup->FillRelatedFieldValues(data, m.fieldId, defect, true, 1);
            FillComboFromDropdown(combo, data);
            const int32_t value = defect->m_customValues.GetValueLong(id);
            // -1 is a drop-down without a choice, and StoreMainCustomFields writes the same number
            // back for it.
            if (value == -1)
                combo->setCurrentIndex(-1);
            else
                SelectComboId(combo, value);
        } else if (auto* check = dynamic_cast<QCheckBox*>(m.control)) {
            // Checked is stored as "Y" and unchecked as an empty text; any text but "Y" shows as
            // unchecked.
            check->setChecked(text == "Y");
        } else if (auto* picker = dynamic_cast<CNVDateTimeCtrl*>(m.control)) {
            CNVDateTime value;
            // The stamp is read with or without a time, as the field is defined. A text that
            // cannot be read shows as not set.
            if (!text.empty() && value.ParseStamp(text.c_str(), m.withTime))
                SetPickerValue(picker, value);
            else
                SetPickerNotSet(picker);
        } else if (auto* edit = dynamic_cast<QLineEdit*>(m.control)) {
            edit->setText(FromAnsi(text));
        }
    }
    // Brings the stored values into the form the controls give back, so that a later store of
    // untouched controls changes nothing.
    StoreMainCustomFields(defect);
}

// The reverse of LoadMainCustomFields, with the same tests on the control's type. A new kind of
// control has to be added to both, or its value would be shown but not kept.
void CDefectView::StoreMainCustomFields(CDefect* record) {
    if (record == nullptr) return;
    for (const MainCustomField& m : mainCustom_) {
        if (m.definitionId == 0) continue;
        const int32_t id = m.definitionId;
        if (auto* combo = dynamic_cast<QComboBox*>(m.control)) {
            record->m_customValues.SetValueLong(id, SelectedComboId(combo, -1));
        } else if (auto* check = dynamic_cast<QCheckBox*>(m.control)) {
            record->m_customValues.SetValueText(id, CAXString(check->isChecked() ? "Y" : ""));
        } else if (auto* picker = dynamic_cast<CNVDateTimeCtrl*>(m.control)) {
            CNVDateTime value;
            CAXString stamp;
            // A date that is not set leaves the stamp empty, which loads again as not set.
            if (GetPickerValue(picker, value)) value.FormatStamp(stamp);
            record->m_customValues.SetValueText(id, stamp);
        } else if (auto* edit = dynamic_cast<QLineEdit*>(m.control)) {
            // Trimmed first and then given the form that fits the field's number format: in a
            // whole-number field " 42 " is stored as "42" and "-0" as "0". InvalidNumberFields
            // relies on this form.
            const std::string text = NumberTextToStore(m.format, TrimmedText(ToAnsi(edit->text())));
            record->m_customValues.SetValueText(id, CAXString(text.c_str()));
        }
    }
}

// ---------------------------------------------------------------- save

void CDefectView::StoreControls(CItemToTrack* record) {
    SaveFields(dynamic_cast<CDefect*>(record));
}

// Copies the controls into the record without checking them; ValidateRecord does that afterwards.
// Many actions call it before they read the record, so it must be harmless to run at any moment.
void CDefectView::SaveFields(CDefect* record) {
    // Null stands for the view's own defect; StoreControls also passes null when its record is not
    // a defect.
    if (record == nullptr) record = GetDefect();
    // While the controls are being filled they hold a mix of old and new values, which must not
    // reach the record.
    if (record == nullptr || showing_) return;
    record->SetType(SelectedComboId(type_, 0));
    record->SetPriority(SelectedComboId(priority_, 0));
    record->SetSeverity(SelectedComboId(severity_, 0));
    record->SetProduct(SelectedComboId(product_, 0));
    record->SetSummary(EditText(summary_));
    record->m_enteredBy = SelectedComboId(enteredBy_, 0);
    CNVBaseDateTime entered;
    GetPickerValue(dateEntered_, entered);
    record->m_dateEntered = CNVDate(entered);
    record->SetComponent(SelectedComboId(component_, 0));
    record->SetDisposition(SelectedComboId(disposition_, 0));
    record->m_reference = EditText(reference_);
    // When security has removed the page, the record keeps its text.
    if (workaround_ != nullptr) record->SetWorkaround(ToRecordText(workaround_->workaround->toPlainText()));
    // Only the reported-by record on show can have unstored entries: OnSpin, NewReportedBy and the
    // record selector store the old one before they show another.
    if (currentReportedBy_ >= 1) StoreReportedByRecord(record->GetReportedByAt(currentReportedBy_));
    StoreMainCustomFields(record);
    // StoreValues writes to the values the page was given in LoadFields. It is called only when
    // those belong to the record being stored, since otherwise the entries would go to a different
    // defect.
    if (customFields_ != nullptr && &record->m_customValues == &GetDefect()->m_customValues)
        customFields_->StoreValues();
    record->SetSummary(EditText(summary_));
    record->SyncFirstReportedBy();
}

// Checks the record, not the controls, so SaveFields must have run before; SaveRecord sees to
// that. The first complaint is shown in a box and the answer is false.
bool CDefectView::ValidateRecord() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || document_ == nullptr) return false;
    CAXString text;
    CAXLookup* lookup = document_->GetLookup();
    const bool customer = lookup != nullptr && lookup->IsCustomer(document_->GetCurrentUserId());
    // The check says only that some custom field is invalid: the fields are named after it.
    const std::string invalid = InvalidNumberFields(*defect, lookup);
    if (!defect->ValidateRequiredFields(text, lookup, customer, document_->GetFieldSecurity())) {
        std::string shown = StdString(text);
        // Depends on the exact wording that ValidateRequiredFields gives; if that text changes,
        // the names are no longer added. With "Count" unreadable the user sees: One or more custom
        // fields are invalid: "Count" must hold a number.
        if (!invalid.empty() && shown == "One or more custom fields are invalid")
            shown += ": " + invalid + " must hold a number.";
        MessageBoxWithTerms(shown.c_str(), kMbOk | kMbIconWarning);
        return false;
    }
    return true;
}

// Asking has a side effect: the controls are stored into the record first, so that typed but
// unstored text counts as a change. The comparison is with the snapshot LoadFields took.
bool CDefectView::IsRecordModified() {
    CDefect* defect = GetDefect();
    if (defect == nullptr) return false;
    SaveFields(defect);
    return DiffersFromSnapshot(*defect);
}

// Saves in steps, each of which can stop the rest: typed text, record check, the check against the
// stored record, missing files, upload, and last the defect. Every refusal sets saved_ to 0 and
// returns false with the window and its entries kept, so the user can correct and try again.
bool CDefectView::SaveRecord() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || document_ == nullptr) return false;
    // A typed date or number the window cannot read is refused, naming its
    // field, never read as another one.
    if (!CheckTypedFields(this)) {
        saved_ = 0;
        return false;
    }
    SaveFields(defect);
    // MaySaveOverStored is asked only when the record itself has passed, because of the short
    // circuit.
    if (!ValidateRecord() || !MaySaveOverStored()) {
        saved_ = 0;
        return false;
    }
    // New attachments whose files are gone.
    CAXString missingText;
    CMissingAttachmentList missing;
    if (!defect->CheckAttachedFilesExist(missingText, missing)) {
        // Yes drops the missing files and goes on; any other answer stops the save with the list
        // as it was.
        if (ShowMessage(StdString(missingText), kMbYesNo | kMbIconWarning) != kIdYes) {
            saved_ = 0;
            return false;
        }
        // Missing files can hang on reported-by records or on events, so both are cleaned. The
        // rows on the page refer to attachment objects, which is why the list is rebuilt
        // afterwards.
        defect->RemoveMissingAttachments(missing);
        for (int32_t e = 1; e <= defect->GetEventCount(); ++e)
            defect->GetEventAt(e)->RemoveMissingAttachments(missing, e);
        ShowRecordAttachments(CurrentRecord());
    }
    // Every new attachment reaches the server before the defect does; one
    // that does not stops the save, named, with nothing dropped.
    std::string failed;
    // Also a loop condition: after the first failure neither loop goes on, and failed still names
    // the file that could not be sent.
    bool uploaded = true;
    for (int32_t r = 1; uploaded && r <= defect->GetReportedByCount(); ++r)
        uploaded = UploadNewAttachments(*document_, defect->GetReportedByAt(r)->m_attachments, &failed);
    for (int32_t e = 1; uploaded && e <= defect->GetEventCount(); ++e)
        uploaded = UploadEventAttachments(*document_, *defect->GetEventAt(e), &failed);
    if (!uploaded) {
        char text[1024];
        // snprintf cuts a very long name to the buffer instead of writing past it.
        std::snprintf(text, sizeof text, kAttachmentNotSent, failed.c_str());
        ShowMessage(text, kMbOk | kMbIconWarning);
        ShowRecordAttachments(CurrentRecord());
        saved_ = 0;
        return false;
    }
    // The call gets a copy to write to, so extra_ keeps its value for the next save.
    int32_t extra = extra_;
    if (!document_->SaveItemToTrack(kRecordKindDefect, defect, 0, &extra)) {
        saved_ = 0;
        return false;
    }
    // In this mode the window stays for another defect, so a fresh record replaces the saved one.
    // kModeAddAndClose needs none.
    if (mode_ == kModeAdd) OnRecordAdded();
    SetChanged(false);
    saved_ = 1;
    return true;
}

void CDefectView::OnRecordAdded() {
    // The drop-downs still show the defect just saved. With afterAddAction 1 its six choices are
    // carried over to the new defect, which helps when several similar ones are entered in a row;
    // otherwise the new defect keeps its own defaults.
    const int32_t disposition = SelectedComboId(disposition_, 0), type = SelectedComboId(type_, 0),
                  priority = SelectedComboId(priority_, 0), product = SelectedComboId(product_, 0),
                  component = SelectedComboId(component_, 0), severity = SelectedComboId(severity_, 0);
    CreateNewRecord();
    const CUserDisplaySettings* settings = document_ != nullptr ? document_->GetUserDisplaySettings() : nullptr;
    if (settings != nullptr && settings->afterAddAction == 1) {
        if (CDefect* defect = GetDefect()) {
            defect->SetDisposition(disposition);
            defect->SetType(type);
            defect->SetPriority(priority);
            defect->SetProduct(product);
            defect->SetComponent(component);
            defect->SetSeverity(severity);
        }
    }
    // The rows still refer to attachments of the defect that CreateNewRecord has replaced.
    detail_->attachments->clear();
}

void CDefectView::CreateNewRecord() {
    CItemToTrack* fresh = document_ != nullptr ? document_->CreateNewItem(kRecordKindDefect) : nullptr;
    // Falls back to an empty defect, so record_ is not null afterwards.
    if (fresh == nullptr) fresh = new CDefect();
    // Destroys the former record. Pointers to its events, attachments or reported-by records are
    // invalid from here on.
    record_.reset(fresh);
    // -1 marks a record that the server does not hold yet; reported-by records, events and
    // attachments use the same mark.
    record_->m_recordId = -1;
    recordId_ = -1;
    index_ = 1;
    CDefect* defect = GetDefect();
    currentReportedBy_ = defect != nullptr && defect->GetReportedByCount() > 0 ? defect->GetReportedByCount() : 1;
}

bool CDefectView::ReleaseRecord() {
    // Only editing gives a lock back here; for the other modes there is nothing to release.
    if (document_ != nullptr && mode_ == kModeEdit) document_->UnlockItem(kRecordKindDefect, recordId_);
    return true;
}

// ---------------------------------------------------------------- control states

bool CDefectView::IsViewReadOnly() const {
    // Anything missing means read-only. Adding is decided before the lock and the rights are
    // looked at, as a new defect has no stored record to protect; viewing is read-only whatever
    // the rights. For editing, a lock held elsewhere decides first, then the record's own CanEdit
    // with the user's rights.
    if (document_ == nullptr || document_->GetSecurity() == nullptr || GetDefect() == nullptr) return true;
    if (mode_ == kModeAdd || mode_ == kModeAddAndClose) return false;
    if (mode_ == kModeView) return true;
    if (lockedElsewhere_ != 0) return true;
    return !GetDefect()->CanEdit(*document_->GetSecurity(), document_->GetCurrentUserId());
}

// Joins two things: whether the whole view is read-only, and the security level of each field.
// Hiding depends on the level alone. It must run again after anything that changes either, and
// after reported-by records are added or removed, since the Remove button depends on their number.
void CDefectView::EnableControlsForMode() {
    const bool readOnly = IsViewReadOnly();
    const int16_t set = SecuritySet();
    auto apply = [&](int32_t field, QWidget* label, QWidget* control, bool editLike) {
        const int16_t level = FieldLevel(field, set);
        if (label != nullptr) label->setVisible(level != kFieldHidden);
        if (control == nullptr) return;
        control->setVisible(level != kFieldHidden);
        // Text boxes are made read-only instead of disabled, so their text can still be selected,
        // copied and scrolled. Other controls have no such state and are disabled.
        if (editLike) {
            if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->setReadOnly(level == kFieldReadOnly || readOnly);
            if (auto* text = dynamic_cast<QPlainTextEdit*>(control))
                text->setReadOnly(level == kFieldReadOnly || readOnly);
        } else {
            control->setEnabled(level != kFieldReadOnly && !readOnly);
        }
    };
    auto labelOf = [this](int32_t field) -> QLabel* {
        for (auto& [f, label] : labels_)
            if (f == field) return label;
        return nullptr;
    };
    apply(2, labelOf(2), summary_, true);
    apply(6, labelOf(6), status_, false);
    // The status is a label, which the call above greys out in a read-only view. It is enabled
    // again so that it stays readable.
    status_->setEnabled(true);
    apply(43, labelOf(43), disposition_, false);
    apply(4, labelOf(4), type_, false);
    apply(5, labelOf(5), priority_, false);
    apply(3, labelOf(3), product_, false);
    apply(24, labelOf(24), component_, false);
    apply(33, labelOf(33), severity_, false);
    apply(25, labelOf(25), reference_, true);
    apply(28, labelOf(28), enteredBy_, false);
    apply(27, labelOf(27), dateEntered_, false);
    for (const MainCustomField& m : mainCustom_)
        if (m.definitionId != 0) {
            // A check box gets no label, because its slot's label must stay hidden. The last
            // argument is false, so custom text boxes are disabled here, not made read-only.
            apply(m.fieldId, dynamic_cast<QCheckBox*>(m.control) != nullptr ? nullptr : m.label, m.control, false);
        }
    if (workaround_ != nullptr) apply(55, workaround_->label, workaround_->workaround, true);
    if (history_ != nullptr) {
        const int32_t fields[5] = {51, 50, 52, 53, 37};
        for (int i = 0; i < 5; ++i) {
            const bool hidden = FieldLevel(fields[i], set) == kFieldHidden;
            history_->labels[i]->setVisible(!hidden);
            history_->values[i]->setVisible(!hidden);
        }
    }
    if (customFields_ != nullptr) customFields_->ApplySecurity(readOnly);
    detail_->configureVersion->setEnabled(!readOnly && HasRight(kRightSetupVersions));
    detail_->attach->setEnabled(!readOnly && HasRight(kRightAddAttachments));
    detail_->newRecord->setEnabled(!readOnly && HasRight(kRightAddReportedBy));
    if (notify_ != nullptr) {
        notify_->add->setEnabled(HasRight(kRightNotifyAdd) && !readOnly);
        notify_->remove->setEnabled(HasRight(kRightNotifyRemove) && !readOnly);
    }
    const CDefect* defect = GetDefect();
    // A defect keeps at least one reported-by record, so with one left the button is off.
    detail_->removeRecord->setEnabled(!readOnly && HasRight(kRightRemoveReportedBy) && defect != nullptr &&
                                      defect->GetReportedByCount() >= 2);
    // The Detail fields are handled apart, because a reported-by record can follow another
    // security set than the defect.
    ApplyReportedBySecurity();
    UpdateAttachmentButtons();
    if (sccTab_ != nullptr && sccTabReady_) sccTab_->SetEditable(!readOnly);
}

void CDefectView::ApplyReportedBySecurity() {
    // With a field that is read-only for editing but open for adding, a record added in this
    // session accepts input while the older ones beside it do not. Hence this runs again each time
    // another record is shown.
    const CReportedByRecord* record = CurrentRecord();
    // A record added during this edit follows the add set.
    const int16_t set = record != nullptr && record->m_recordId == -1 ? kFieldSecurityAdd : SecuritySet();
    const bool readOnly = IsViewReadOnly();
    // The first list is shown or hidden as a whole, the second holds the controls that take input
    // and can be locked. A control in the first list alone, such as viewFinder, stays usable in a
    // read-only view.
    auto apply = [&](int32_t field, std::initializer_list<QWidget*> widgets, std::initializer_list<QWidget*> inputs) {
        const int16_t level = FieldLevel(field, set);
        for (QWidget* w : widgets) w->setVisible(level != kFieldHidden);
        for (QWidget* input : inputs) {
            if (auto* text = dynamic_cast<QPlainTextEdit*>(input))
                text->setReadOnly(level == kFieldReadOnly || readOnly);
            else
                input->setEnabled(level != kFieldReadOnly && !readOnly);
        }
    };
    const CAXDbOptions* options = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr;
    const bool listOnly = options != nullptr && options->m_versionFieldFormat != 0;
    apply(9, {detail_->foundByLabel, detail_->foundBy, detail_->viewFinder, detail_->findCustomer},
          {detail_->foundBy, detail_->findCustomer});
    apply(8, {detail_->dateLabel, detail_->foundDate}, {detail_->foundDate});
    // Handles the version box in use; the statement after it hides the other, which must not
    // appear even when the field is visible.
    apply(12, {detail_->versionLabel, VersionCombo()}, {VersionCombo()});
    (listOnly ? detail_->versionEditable : detail_->versionList)->hide();
    apply(54, {detail_->descriptionLabel, detail_->description}, {detail_->description});
    apply(11, {detail_->reproducedLabel, detail_->reproduced}, {detail_->reproduced});
    apply(58, {detail_->stepsLabel, detail_->steps}, {detail_->steps});
    apply(13, {detail_->configurationLabel, detail_->configuration, detail_->viewConfiguration},
          {detail_->configuration});
    apply(64, {detail_->otherLabel, detail_->other}, {detail_->other});
    UpdateViewConfigurationButton();
}

// ---------------------------------------------------------------- reported-by records

CReportedByRecord* CDefectView::CurrentRecord() const {
    // The pointer belongs to the defect and is valid until that record is removed or another
    // defect is loaded. It is fetched anew each time and not kept.
    const CDefect* defect = GetDefect();
    return defect != nullptr && currentReportedBy_ >= 1 ? defect->GetReportedByAt(currentReportedBy_) : nullptr;
}

std::string CDefectView::SelectorText(const CReportedByRecord& record, int32_t n) const {
    const int16_t set = record.m_recordId == -1 ? kFieldSecurityAdd : SecuritySet();
    const bool finderShown = FieldLevel(9, set) != kFieldHidden;
    const bool dateShown = FieldLevel(8, set) != kFieldHidden;
    std::string text;
    if (finderShown) {
        CAXString name;
        if (document_ != nullptr && document_->GetLookup() != nullptr)
            document_->GetLookup()->FormatUserName(name, record.m_foundBy);
        text = name.IsEmpty() ? "Unknown" : StdString(name);
    }
    if (dateShown) {
        if (!text.empty()) text += " - ";
        text += record.m_dateFound.IsSet() ? ShortDateText(record.m_dateFound) : "?\?/?\?/?\?";
    }
    if (!finderShown && !dateShown) text = "Record #" + std::to_string(n);
    return text;
}

void CDefectView::FillRecordSelector() {
    const CDefect* defect = GetDefect();
    // The first entry added to an empty QComboBox becomes current and raises a signal, which would
    // be taken for the user choosing a record.
    const QSignalBlocker quiet(detail_->selector);
    detail_->selector->clear();
    for (int32_t i = 1; defect != nullptr && i <= defect->GetReportedByCount(); ++i)
        detail_->selector->addItem(FromAnsi(SelectorText(*defect->GetReportedByAt(i), i)));
}

void CDefectView::FillReportedByLists(int32_t n) {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    CDefect* defect = GetDefect();
    if (lookup == nullptr || defect == nullptr) return;
    CAXDropdownData finders;
    lookup->FillUserDropdown(finders, true, true, false, 0, true, false);
    FillComboFromDropdown(detail_->foundBy, finders);
    CAXDropdownData versions;
    // Version and reproduced values are asked for record n, since related values can depend on the
    // reported-by record. Both version boxes get the list, though one of them is hidden.
    lookup->FillRelatedFieldValues(versions, 12, defect, true, n);
    for (QComboBox* combo : {detail_->versionEditable, detail_->versionList}) FillComboFromDropdown(combo, versions);
    CAXDropdownData reproduced;
    lookup->FillRelatedFieldValues(reproduced, 11, defect, true, n);
    FillComboFromDropdown(detail_->reproduced, reproduced);
    CAXDropdownData configurations;
    lookup->FillListDropdown(kCodeScfg, &configurations, 0, true, false, 0);
    FillComboFromDropdown(detail_->configuration, configurations);
}

// Rebuilds the list from the record; a null record leaves it empty. The rows refer to the record's
// own attachment objects, so this must follow each change to them.
void CDefectView::ShowRecordAttachments(CReportedByRecord* record) {
    detail_->attachments->clear();
    int rows = 0;
    for (int32_t i = 1; record != nullptr && i <= record->GetAttachmentCount(); ++i) {
        CFileAttachment* attachment = record->GetAttachmentAt(i);
        // A stored attachment that the user removed stays in the record with m_deleted set until
        // the save, so it has to be left out here.
        if (attachment == nullptr || attachment->m_deleted != 0) continue;
        detail_->attachments->AddAttachment(attachment);
        ++rows;
    }
    // The icon tells, without opening the page, that the record has attachments. The position is
    // looked up because RemoveHiddenTabs may have taken out inner pages before it.
    const int page = detail_->inner->indexOf(detail_->pages[3]);
    if (page >= 0)
        detail_->inner->setTabIcon(page, rows > 0 ? style()->standardIcon(QStyle::SP_FileIcon) : QIcon());
    UpdateAttachmentButtons();
}

void CDefectView::ShowReportedByRecord(int32_t n) {
    CDefect* defect = GetDefect();
    // The old state is put back at the end, as this is called both from LoadFields with the flag
    // up and alone with it down. Simply lowering it would end LoadFields' protection too early.
    const bool wasShowing = showing_;
    showing_ = true;
    const int32_t count = defect != nullptr ? defect->GetReportedByCount() : 0;
    CReportedByRecord* record = defect != nullptr && n >= 1 && n <= count ? defect->GetReportedByAt(n) : nullptr;
    // A number outside 1 to count clears the page and leaves currentReportedBy_ as it was.
    if (record == nullptr) {
        detail_->description->clear();
        detail_->steps->clear();
        detail_->other->clear();
        if (detail_->foundBy->count() > 1) detail_->foundBy->setCurrentIndex(1);
        detail_->attachments->clear();
        SetPickerNotSet(detail_->foundDate);
        UpdateAttachmentButtons();
        showing_ = wasShowing;
        return;
    }
    // Set before the lists and the security are worked out, as ApplyReportedBySecurity reads the
    // current record through it.
    currentReportedBy_ = n;
    FillReportedByLists(n);
    {
        const QSignalBlocker quiet(detail_->spin);
        // The range is set before the value, which a QSpinBox-like control would otherwise hold to
        // the old range. The value runs against the record number: of 3 records, record 1 is at 3
        // and record 3 at 1. OnSpin turns it back.
        detail_->spin->setRange(1, std::max(1, count));
        detail_->spin->setValue(count - n + 1);
    }
    {
        const QSignalBlocker quiet(detail_->selector);
        detail_->selector->setCurrentIndex(n - 1);
    }
    detail_->position->setText(QStringLiteral("%1 of %2").arg(n).arg(count));
    detail_->removeRecord->setEnabled(mode_ != kModeView && count >= 2 && HasRight(kRightRemoveReportedBy) &&
                                      !IsViewReadOnly());
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // As with the entered-by user, a finder missing from the list is added, so showing the record
    // does not change who found it.
    if (!SelectComboId(detail_->foundBy, record->m_foundBy) && lookup != nullptr && record->m_foundBy != 0) {
        CAXString name;
        lookup->FormatUserName(name, record->m_foundBy);
        AddComboEntry(detail_->foundBy, StdString(name), record->m_foundBy);
        SelectComboId(detail_->foundBy, record->m_foundBy);
    }
    SetPickerValue(detail_->foundDate, record->m_dateFound);
    const QString version = Shown(record->m_versionFound);
    for (QComboBox* combo : {detail_->versionEditable, detail_->versionList}) {
        const QSignalBlocker quiet(combo);
        // The search is for the whole text with its case. A version that the project no longer
        // lists is appended to the box, so it is shown and survives the next store; an empty
        // version takes the first entry.
        int at = version.isEmpty() ? 0 : combo->findText(version, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at < 0) {
            combo->addItem(version, 0);
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(combo->count() > 0 ? at : -1);
        // In the editable box the text is set apart from the index: for an empty version the box
        // must be empty and not show the text of entry 0.
        if (combo->isEditable()) combo->setEditText(version);
    }
    detail_->description->setPlainText(FromRecordText(record->m_description));
    detail_->steps->setPlainText(FromRecordText(record->m_steps));
    detail_->other->setPlainText(FromRecordText(record->m_otherHwSw));
    SelectComboId(detail_->reproduced, record->m_reproducedId);
    // The user's own computer is a fixed entry with the id kChoiceUsersTestConfig, not a stored
    // configuration, so the kind has to be looked at before the id.
    if (record->m_configKind == 1)
        SelectComboId(detail_->configuration, kChoiceUsersTestConfig);
    else if (record->m_configKind == 2)
        SelectComboId(detail_->configuration, record->m_configId);
    else
        detail_->configuration->setCurrentIndex(detail_->configuration->count() > 0 ? 0 : -1);
    ShowRecordAttachments(record);
    ApplyReportedBySecurity();
    showing_ = wasShowing;
}

void CDefectView::StoreReportedByRecord(CReportedByRecord* record) {
    // Writes only the fields that differ and raises m_changed only then, so that records the user
    // did not touch are not marked as changed. The flag is not lowered here.
    if (record == nullptr || showing_) return;
    bool changed = false;
    auto text = [&](CAXString& field, const CAXString& value) {
        if (field.Compare(value) != 0) {
            field = value;
            changed = true;
        }
    };
    auto number = [&](int32_t& field, int32_t value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    text(record->m_description, ToRecordText(detail_->description->toPlainText()));
    // With nothing selected the record's own value is the fallback, so an empty selection leaves
    // the finder as it is. The reproduced field below works the same way.
    number(record->m_foundBy, SelectedComboId(detail_->foundBy, record->m_foundBy));
    CNVBaseDateTime found;
    GetPickerValue(detail_->foundDate, found);
    if (record->m_dateFound.Compare(found, true) != 0) {
        record->m_dateFound = CNVDate(found);
        changed = true;
    }
    // Taken from the box in use as text, since a typed version need not be an entry of the list.
    text(record->m_versionFound, CAXString(TrimmedText(ComboText(VersionCombo())).c_str()));
    number(record->m_reproducedId, SelectedComboId(detail_->reproduced, record->m_reproducedId));
    text(record->m_steps, ToRecordText(detail_->steps->toPlainText()));
    // The fixed entry becomes kConfigUsersComputer, anything else kConfigStored with its id. The
    // id counts as a difference only for a stored configuration, as the other kind has none.
    // Nothing selected gives 0, kept as kConfigStored with id 0.
    const int32_t configuration = SelectedComboId(detail_->configuration, 0);
    const int16_t kind = configuration == kChoiceUsersTestConfig ? kConfigUsersComputer : kConfigStored;
    if (record->m_configKind != kind || (kind == kConfigStored && record->m_configId != configuration)) {
        record->SetConfigKind(kind);
        if (kind == kConfigStored) record->SetConfigId(configuration);
        changed = true;
    }
    text(record->m_otherHwSw, ToRecordText(detail_->other->toPlainText()));
    if (changed) record->m_changed = 1;
}

// Makes a record with the project's defaults and the current user's contact: the main e-mail
// address, or else phone number 0, or else number 1. If the user's record cannot be had, the
// contact stays as the defaults left it. The caller owns the result until AddReportedBy takes it.
CReportedByRecord* CDefectView::NewReportedByRecord() {
    auto* record = new CReportedByRecord();
    record->m_recordId = -1;
    if (document_ == nullptr) return record;
    CAXLookup* lookup = document_->GetLookup();
    record->ApplyReportedByDefaults(lookup, document_->GetCurrentUserId());
    if (auto* user = dynamic_cast<CUser*>(
            document_->GetCachedRecord(kRecordKindUser, document_->GetCurrentUserId(), kModeView, nullptr))) {
        CAXString contact;
        user->GetPrimaryEmailAddress(contact);
        if (contact.IsEmpty()) user->GetPhoneNumber(0, contact);
        if (contact.IsEmpty()) user->GetPhoneNumber(1, contact);
        record->m_contact.AssignString(contact);
    }
    return record;
}

void CDefectView::NewReportedBy() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || IsViewReadOnly() || !HasRight(kRightAddReportedBy)) return;
    // Entries on the record now shown are stored before the page turns to the new one; they would
    // be lost otherwise.
    StoreReportedByRecord(CurrentRecord());
    defect->AddReportedBy(NewReportedByRecord(), true);
    // The new record is the last, so its number is the count. The selector is refilled before
    // ShowReportedByRecord, which selects the entry by that number.
    const int32_t n = defect->GetReportedByCount();
    FillRecordSelector();
    ShowReportedByRecord(n);
    EnableControlsForMode();
}

void CDefectView::RemoveReportedBy() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || currentReportedBy_ < 1 || IsViewReadOnly() || !HasRight(kRightRemoveReportedBy) ||
        defect->GetReportedByCount() < 2)
        return;
    // The page is not stored first, as its record is going away.
    defect->DeleteReportedByAt(currentReportedBy_);
    const int32_t count = defect->GetReportedByCount();
    // Removing record 3 of 3 moves to 2. Removing 1 of 3 keeps the number 1, which now stands for
    // the former second record.
    if (currentReportedBy_ > count) currentReportedBy_ = count;
    FillRecordSelector();
    ShowReportedByRecord(currentReportedBy_);
    EnableControlsForMode();
}

void CDefectView::OnSpin(int value) {
    const CDefect* defect = GetDefect();
    if (defect == nullptr) return;
    const int32_t count = defect->GetReportedByCount();
    // Reverses the value set in ShowReportedByRecord: with 3 records a value of 1 gives record 3.
    // A value that stands for the record already on show, or for none, is ignored.
    const int32_t n = count - value + 1;
    if (n == currentReportedBy_ || n < 1 || n > count) return;
    // CurrentRecord is still the one being left here; ShowReportedByRecord changes the number.
    StoreReportedByRecord(CurrentRecord());
    ShowReportedByRecord(n);
}

CFileAttachment* CDefectView::SelectedRecordAttachment() const {
    return detail_->attachments->AttachmentAt(detail_->attachments->FirstSelectedRow());
}

// Works out in one place what can be done with the selected attachment. The buttons take their
// state from it, and the actions ask it again before they run, since they can be reached from the
// menu too.
CDefectView::AttachmentStates CDefectView::GetAttachmentStates() const {
    AttachmentStates states;
    const CFileAttachment* selected = SelectedRecordAttachment();
    const bool readOnly = IsViewReadOnly();
    states.attach = !readOnly && HasRight(kRightAddAttachments);
    const bool mayView = selected != nullptr && HasRight(kRightViewAttachments);
    states.view = mayView && IsViewableAttachment(StdString(selected->m_fileName));
    // A new attachment, with id -1, is not on the server yet, so there is nothing to extract or
    // open from there. Viewing is not tied to this.
    states.extract = mayView && selected->m_recordId != -1;
    states.open = states.extract;
    states.remove = selected != nullptr && mode_ != kModeView && lockedElsewhere_ == 0 && !readOnly &&
                    HasRight(kRightRemoveAttachments);
    return states;
}

void CDefectView::UpdateAttachmentButtons() {
    const AttachmentStates states = GetAttachmentStates();
    detail_->attach->setEnabled(states.attach);
    detail_->viewAttachment->setEnabled(states.view);
    detail_->extractAttachment->setEnabled(states.extract);
    detail_->openAttachment->setEnabled(states.open);
    detail_->removeAttachment->setEnabled(states.remove);
}

// Adds the first chosen file to the record as a new attachment. The file is not sent here;
// SaveRecord uploads it, and by then it may have gone, which CheckAttachedFilesExist looks for.
void CDefectView::AttachToRecord() {
    CReportedByRecord* record = CurrentRecord();
    if (record == nullptr || IsViewReadOnly() || !HasRight(kRightAddAttachments)) return;
    FileChoice choice;
    choice.title = "Attach File";
    choice.filters = {{"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    auto* attachment = new CFileAttachment();
    attachment->m_recordId = -1;
    attachment->m_type = 2;
    attachment->SetPath(CAXString(paths.front().c_str()));
    attachment->m_dateCreated.SetNowUtc();
    attachment->m_dateModified.SetNowUtc();
    // If the file cannot be examined, the size stays as constructed. The size field has 32 bits,
    // so a 3 GiB file is held to 2147483647.
    struct stat status {};
    if (stat(paths.front().c_str(), &status) == 0)
        attachment->m_fileSize = static_cast<int32_t>(std::min<off_t>(status.st_size, INT32_MAX));
    record->AddAttachment(attachment);
    ShowRecordAttachments(record);
}

void CDefectView::RemoveRecordAttachment() {
    CReportedByRecord* record = CurrentRecord();
    const int row = detail_->attachments->FirstSelectedRow();
    CFileAttachment* attachment = detail_->attachments->AttachmentAt(row);
    if (record == nullptr || attachment == nullptr || !GetAttachmentStates().remove) return;
    // A file the server does not have is taken out of the record first and then freed, so that the
    // record keeps no dead pointer. A stored one is only marked, because the save still needs it
    // to tell the server.
    if (attachment->m_recordId == -1) {
        record->RemoveAttachmentFromRecord(attachment);
        delete attachment;
    } else {
        attachment->m_deleted = 1;
    }
    ShowRecordAttachments(record);
    const int count = detail_->attachments->topLevelItemCount();
    // The row that moved up gets the selection, or the new last one: after removing row 2 of 3
    // rows, counted from 0, min(2, 1) selects row 1.
    if (count > 0) detail_->attachments->topLevelItem(std::min(row, count - 1))->setSelected(true);
    UpdateAttachmentButtons();
}

void CDefectView::ViewRecordAttachment() {
    if (CFileAttachment* attachment = SelectedRecordAttachment();
        attachment != nullptr && document_ != nullptr && GetAttachmentStates().view)
        ViewAttachment(*document_, *attachment, false, "File was not found on the server.");
}

void CDefectView::ExtractRecordAttachment() {
    if (CFileAttachment* attachment = SelectedRecordAttachment();
        attachment != nullptr && document_ != nullptr && GetAttachmentStates().extract)
        ExtractAttachment(*document_, *attachment, nullptr, nullptr);
}

void CDefectView::OpenRecordAttachment() {
    if (CFileAttachment* attachment = SelectedRecordAttachment();
        attachment != nullptr && document_ != nullptr && GetAttachmentStates().open)
        OpenAttachment(*document_, *attachment);
}

// Sets both view buttons of the Detail page. A configuration can be viewed when the choice is a
// stored one, so 0, -1 and the fixed entry for the user's own computer are ruled out.
void CDefectView::UpdateViewConfigurationButton() {
    const CReportedByRecord* record = CurrentRecord();
    const int32_t selected = SelectedComboId(detail_->configuration, 0);
    detail_->viewConfiguration->setEnabled(detail_->configuration->count() > 0 && record != nullptr &&
                                           selected != 0 && selected != -1 && selected != kChoiceUsersTestConfig &&
                                           (HasRight(kRightViewConfigs) || HasRight(kRightEditConfigs)));
    const int32_t finder = SelectedComboId(detail_->foundBy, 0);
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const CUser* person = lookup != nullptr ? lookup->FindUser(finder) : nullptr;
    // Customers and users have separate rights; the kind of person decides which pair applies.
    const bool customer = person != nullptr && person->IsCustomer != 0;
    detail_->viewFinder->setEnabled(person != nullptr &&
                                    (customer ? HasRight(kRightViewCustomers) || HasRight(kRightEditCustomers)
                                              : HasRight(kRightViewUsers) || HasRight(kRightEditUsers)));
}

void CDefectView::ConfigureVersion() {
    RouteCommand(kCmdVersionNames);
}

void CDefectView::OnInnerPageChanged() {
    // The items of the page being left go first. Of the inner pages only the attachments have a
    // list the Edit menu can act on.
    RemoveEditMenuItems();
    if (CurrentPlace() == kPlaceAttachments) InsertEditMenuItems();
}

// Receives what the tab pages report. The code says what happened and control where; most cases
// ignore the second.
void CDefectView::OnTabEvent(int code, int control) {
    switch (code) {
        case kTabFinderChanged: {
            // Filling the finder list changes its selection as well, and that is no choice by the
            // user.
            if (showing_) return;
            // Stored before the selector's entry is rebuilt, because SelectorText reads the finder
            // and the date from the record. Entries count from 0 and records from 1.
            StoreReportedByRecord(CurrentRecord());
            if (const CReportedByRecord* record = CurrentRecord()) {
                const int index = currentReportedBy_ - 1;
                detail_->selector->setItemText(index, FromAnsi(SelectorText(*record, currentReportedBy_)));
            }
            UpdateViewConfigurationButton();
            return;
        }
        case kTabRecordChosen: {
            // The entries go to the record being left, as currentReportedBy_ does not change until
            // ShowReportedByRecord.
            StoreReportedByRecord(CurrentRecord());
            ShowReportedByRecord(detail_->selector->currentIndex() + 1);
            return;
        }
        case kTabViewConfiguration: {
            if (!HasRight(kRightViewConfigs) && !HasRight(kRightEditConfigs)) return;
            const int32_t id = SelectedComboId(detail_->configuration, 0);
            if (id == kChoiceUsersTestConfig || id == 0 || id == -1 || document_ == nullptr) return;
            // A navigation list with one entry; the index 1 passed along points to it.
            auto* ids = new CAdvDynamicArray();
            ids->AppendValue(id);
            const bool edit = mode_ != kModeView && HasRight(kRightEditConfigs);
            document_->OpenRecordWindow(kRecordKindTestConfig, edit ? kModeEdit : kModeView, ids, 1, true, 0);
            return;
        }
        case kTabViewFinder: {
            const int32_t id = SelectedComboId(detail_->foundBy, 0);
            CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
            const CUser* person = lookup != nullptr ? lookup->FindUser(id) : nullptr;
            if (person == nullptr) return;
            const bool customer = person->IsCustomer != 0;
            const bool edit = mode_ != kModeView && HasRight(customer ? kRightEditCustomers : kRightEditUsers);
            if (!edit && !HasRight(customer ? kRightViewCustomers : kRightViewUsers)) return;
            auto* ids = new CAdvDynamicArray();
            ids->AppendValue(id);
            document_->OpenRecordWindow(customer ? kCodeCust : kCodeUser, edit ? kModeEdit : kModeView, ids, 1,
                                        true, 0);
            return;
        }
        case kTabFindCustomer: {
            // The customer found becomes the finder of the reported-by record.
            if (document_ == nullptr) return;
            CFindCustomerDlg dialog(document_, this);
            dialog.okButtonText = "Select";
            dialog.showCompany = FieldLevel(kFieldCompany, SecuritySet()) != kFieldHidden ? 1 : 0;
            // Kept so that the old finder can be put back when the dialog is cancelled, nobody was
            // chosen, or the customer found is not in the list. A successful choice goes through
            // kTabFinderChanged like one made by hand, which stores it and renames the selector's
            // entry.
            const int32_t before = SelectedComboId(detail_->foundBy, 0);
            if (dialog.DoModal() == kIdOk && dialog.result != -1 && SelectComboId(detail_->foundBy, dialog.result))
                OnTabEvent(kTabFinderChanged, control);
            else
                SelectComboId(detail_->foundBy, before);
            return;
        }
        // The attachment list and the event list send the same code, so the control tells them
        // apart.
        case kTabSelectionChanged:
            if (control == kCtlAttachmentList)
                UpdateAttachmentButtons();
            else if (control == kCtlEventList && HasRight(kRightWorkflowTab))
                ShowSelectedEventNotes();
            return;
        case kTabNotifyAdd: AddNotifyRecipients(); return;
        case kTabNotifyRemove: RemoveNotifyRecipients(); return;
        default: return;
    }
}

// ---------------------------------------------------------------- field relationships

void CDefectView::OnRelationshipChange(int32_t field) {
    // Follows a changed field to the fields that depend on it. Each child's list is refilled for
    // the new parent value; when the project forces relationships, a child value the parent does
    // not allow is set to 0, and that child is then treated as a changed parent itself.
    CDefect* defect = GetDefect();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (defect == nullptr || lookup == nullptr || showing_) return;
    // Allowed values are judged by the record, so the new choice has to be in it first.
    SaveFields(defect);
    const CAXDbOptions* options = document_->GetDbOptionsRecord();
    // New and stored defects have separate options for forcing.
    const bool force = options != nullptr && (defect->m_recordId == -1 ? options->m_relationsForceAdd != 0
                                                                       : options->m_relationsForceEdit != 0);
    const CRelationalFieldRecordList* relationships = lookup->m_relationships.list;
    if (relationships == nullptr) return;
    if (force && field == 12) {
        FillReportedByLists(currentReportedBy_);
        return;
    }
    // Works as a queue that grows during the loop, hence the index and no iterator. A child is
    // queued only when its value is cleared; once it reads as 0 it is not cleared again, so the
    // loop also ends when relations form a circle.
    std::vector<int32_t> queue{field};
    std::vector<std::string> forced;
    for (size_t at = 0; at < queue.size(); ++at) {
        const int32_t parent = queue[at];
        LList* children = relationships->GetRelationsOfParentField(parent);
        for (int32_t i = 1; children != nullptr && i <= children->GetCount(); ++i) {
            const auto* relation = static_cast<const CRelationalFieldRecord*>(children->GetItemPtrAt(i));
            if (relation == nullptr) continue;
            const int32_t child = relation->m_childFieldId;
            const int32_t parentValue = defect->GetFieldIntValue(parent, currentReportedBy_);
            const int32_t childValue = defect->GetFieldIntValue(child, currentReportedBy_);
            bool wasForced = false;
            // A child that is not set fits any parent value. Without forcing, a value that no
            // longer fits is left in the record.
            if (force && childValue != 0 && !relation->IsChildValueAllowed(parentValue, childValue)) {
                defect->SetFieldIntValue(lookup, child, 0, currentReportedBy_);
                wasForced = true;
            }
            // The list is refilled whether or not the value was cleared, and the selection then
            // comes from the record, which shows a cleared child as not set.
            if (QComboBox* combo = ComboOfField(child)) {
                CAXDropdownData values;
                lookup->FillRelatedFieldValues(values, child, defect, !force, currentReportedBy_);
                FillComboFromDropdown(combo, values);
                SelectComboId(combo, defect->GetFieldIntValue(child, currentReportedBy_));
            }
            if (wasForced) {
                CAXString name;
                lookup->GetFieldName(kRecordKindDefect, child, name, false);
                std::string lower = StdString(name);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                forced.push_back(lower);
                queue.push_back(child);
            }
        }
        // The list of relations is made for this call and has to be freed; deleting null is
        // harmless when there were none.
        delete children;
    }
    // The user is told once, after the whole chain, and only if the display settings ask for it.
    // Two cleared fields read: The following fields have been forced to not set: component,
    // severity.
    if (!forced.empty()) {
        const CUserDisplaySettings* settings = document_->GetUserDisplaySettings();
        if (settings != nullptr && settings->warnOnRelationshipChange != 0) {
            std::string text;
            if (forced.size() == 1) {
                text = "The field " + forced.front() + " has been forced to not set.";
            } else {
                text = "The following fields have been forced to not set: ";
                for (size_t i = 0; i < forced.size(); ++i) text += (i > 0 ? ", " : "") + forced[i];
                text += ".";
            }
            ShowMessage(text, kMbOk | kMbIconInformation);
        }
    }
}

// ---------------------------------------------------------------- notices and lookup changes

void CDefectView::OnChangeNotifications(CChangeNotificationList* notices) {
    CItemDlgView::OnChangeNotifications(notices);
}

void CDefectView::OnLookupChange(uint32_t changeBits) {
    CDefect* defect = GetDefect();
    if (defect == nullptr) return;
    // The refills below select from the record, so entries that are not stored yet would be
    // overwritten without this.
    SaveFields(defect);
    // Pairs a change bit with the field whose list it renews. Several bits can come together:
    // 0x240 is 0x200 and 0x40 and refills fields 24 and 5.
    const std::pair<uint32_t, int32_t> lists[] = {{0x10, 4},  {0x40, 5},   {0x80, 3},   {0x100, 11},
                                                  {0x200, 24}, {0x400, 33}, {0x800, 43}};
    for (const auto& [bit, field] : lists)
        if ((changeBits & bit) != 0) FillPickList(field, ComboOfField(field));
    if ((changeBits & 0x4000) != 0) FillReportedByLists(currentReportedBy_);
    if ((changeBits & 0x2000) != 0) LoadMainCustomFields();
    if ((changeBits & (0x4 | (1u << 29))) != 0) {
        FillLookupLists();
        SelectComboId(enteredBy_, defect->m_enteredBy);
        ShowReportedByRecord(currentReportedBy_);
        FillRecordSelector();
    }
    if ((changeBits & (0x1000 | (1u << 29) | (1u << 30))) != 0) SetStatusText();
    if ((changeBits & 0x1) != 0) FillReportedByLists(currentReportedBy_);
    if ((changeBits & 0x10000) != 0) {
        for (int32_t field : {4, 3, 43, 5, 24, 33}) FillPickList(field, ComboOfField(field));
        LoadMainCustomFields();
        FillReportedByLists(currentReportedBy_);
        ShowReportedByRecord(currentReportedBy_);
    }
    // The Edit menu is shared, so only the active window may put its items there.
    if ((changeBits & 0x80000) != 0 && window_ != nullptr && window_->IsMDIActive() &&
        CurrentPlace() != kPlaceElsewhere)
        InsertEditMenuItems();
    if (customFields_ != nullptr) customFields_->Refresh(changeBits);
}

void CDefectView::AfterNavigate() {
    RefreshWorkflowTab();
}

// ---------------------------------------------------------------- the Edit menu's items

int CDefectView::CurrentPlace() const {
    // Tells which list the Edit menu's View, Edit and Delete items act on: the events, the
    // attachments, or neither. Attachments count only when the Detail page and its fourth inner
    // page are both in front.
    if (tabs_ == nullptr) return kPlaceElsewhere;
    QWidget* current = tabs_->currentWidget();
    if (workflow_ != nullptr && current == workflow_) return kPlaceWorkflow;
    if (current == detail_ && detail_->inner->currentWidget() == detail_->pages[3]) return kPlaceAttachments;
    return kPlaceElsewhere;
}

void CDefectView::RemoveEditMenuItems() {
    QMenu* edit = FindTopMenu(QStringLiteral("&Edit"));
    if (edit == nullptr) return;
    // A copy of the list, so taking actions out of the menu does not shift the entries still to be
    // looked at. deleteLater leaves an action alive until control is back in the event loop, in
    // case one of them is just being carried out.
    const QList<QAction*> actions = edit->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        const int id = CommandOf(actions[i]);
        if (id != kCmdViewSelected && id != kCmdEditSelected && id != kCmdDeleteSelected) continue;
        // The separator that follows Delete goes with it.
        if (id == kCmdDeleteSelected && i + 1 < actions.size() && actions[i + 1]->isSeparator()) {
            edit->removeAction(actions[i + 1]);
            actions[i + 1]->deleteLater();
        }
        edit->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    editItemsShown_ = false;
}

void CDefectView::InsertEditMenuItems() {
    QMenu* edit = FindTopMenu(QStringLiteral("&Edit"));
    if (edit == nullptr) return;
    // Makes the insertion repeatable: older items go first, so the menu does not hold them twice.
    RemoveEditMenuItems();
    // The items go right behind Select All; the action that follows it now is the place to insert
    // before.
    QAction* selectAll = FindCommandAction(edit, kCmdSelectAll);
    const QList<QAction*> actions = edit->actions();
    const qsizetype at = selectAll != nullptr ? actions.indexOf(selectAll) : -1;
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    auto insert = [edit, before](int id, const char* text) {
        InsertCommand(edit, before, id, text != nullptr ? QString::fromLatin1(text) : QString());
    };
    // The separator goes in front of the three items. If Select All was followed by a separator,
    // that one now follows Delete, and RemoveEditMenuItems takes it out and leaves the new one, so
    // the menu ends as it began.
    insert(0, nullptr);
    // These texts are placeholders for the place in front; OnCmdMsg gives the items the names for
    // attachments or actions when it is asked for their state.
    insert(kCmdViewSelected, "&View Item\tAlt+Enter");
    insert(kCmdEditSelected, "&Edit Item...\tCtrl+E");
    insert(kCmdDeleteSelected, "Delete Item\tAlt+Del");
    editItemsShown_ = true;
}

// ---------------------------------------------------------------- events

bool CDefectView::MayEditEvent(const CNVEvent& event) const {
    // An event that is not stored yet can be changed freely. For a stored one the rights decide,
    // with regard to whether the defect is closed and who entered the event.
    if (event.m_recordId == -1) return true;
    const CDefect* defect = GetDefect();
    const CSecurity* rights = document_ != nullptr ? document_->GetSecurity() : nullptr;
    return defect != nullptr && rights != nullptr &&
           rights->CanEditEvent(defect->IsClosed(), event.m_byUser, document_->GetCurrentUserId(), event.m_recordId);
}

bool CDefectView::MayDeleteEvent(const CNVEvent& event) const {
    // The same exception for new events as in MayEditEvent; the author plays no part in deleting.
    if (event.m_recordId == -1) return true;
    const CDefect* defect = GetDefect();
    const CSecurity* rights = document_ != nullptr ? document_->GetSecurity() : nullptr;
    return defect != nullptr && rights != nullptr && rights->CanDeleteEvent(defect->IsClosed(), event.m_recordId);
}

// Decides whether a workflow command is offered and carried out. The order is the event's place in
// the workflow, which OnCmdMsg derives from the command number. The event has to exist, not be
// deleted, not be restricted for the user, and be allowed by the workflow in the defect's present
// state.
bool CDefectView::CanEnterEvent(int32_t order) const {
    const CDefect* defect = GetDefect();
    const CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    const CSecurity* rights = document_ != nullptr ? document_->GetSecurity() : nullptr;
    if (defect == nullptr || workflow == nullptr || rights == nullptr || workflow->GetEvents() == nullptr) return false;
    const auto* event = dynamic_cast<const CEventDefinition*>(workflow->GetEvents()->FindByOrder(order));
    if (event == nullptr || event->m_deleted != 0) return false;
    if (!rights->IsNotRestricted(event->GetId())) return false;
    if (IsViewReadOnly() || lockedElsewhere_ != 0) return false;
    // An override counts as being assigned, so events reserved for the assigned user become
    // available without changing the assignment.
    const bool assigned = defect->IsUserAssigned(document_->GetCurrentUserId()) || overrideWorkflow_;
    return workflow->IsEventAllowed(event->GetId(), defect->m_stateId, assigned);
}

// Lets the user fill in a new event and adds it to the defect in memory; it reaches the server
// with the next save. Notes passed in are put into the dialog beforehand.
void CDefectView::EnterEvent(int32_t order, const std::string& notes) {
    CDefect* defect = GetDefect();
    CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    if (defect == nullptr || workflow == nullptr || workflow->GetEvents() == nullptr) return;
    const auto* definition = dynamic_cast<const CEventDefinition*>(workflow->GetEvents()->FindByOrder(order));
    if (definition == nullptr) return;
    // The dialog and the workflow work with the record, so the controls are stored before they see
    // it.
    SaveFields(defect);
    auto event = std::make_unique<CDefectEvent>();
    event->CopyDefinitionValues(*definition);
    // Records who overrode the workflow. An event that comes with preset notes is not marked as an
    // override.
    if (overrideWorkflow_ && notes.empty()) {
        event->m_override = 1;
        event->m_overrideUser = document_->GetCurrentUserId();
    }
    CDefectEventDlg dialog;
    dialog.SetupEvent(document_, 0, workflow, event.get(), false, defect);
    if (!notes.empty()) dialog.PresetNotes(notes);
    if (dialog.DoModal() != QDialog::Accepted) return;
    // The defect takes the event over only after the dialog is accepted; on a cancel the
    // unique_ptr frees it.
    defect->AddEvent(event.release(), true, workflow);
    // The state follows from the events, so it is worked out again before the status text is
    // refreshed.
    defect->UpdateWorkflowState(*workflow);
    RefreshWorkflowTab();
}

bool CDefectView::CanEnterEventById(int32_t eventId) const {
    const CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(eventId) : nullptr;
    return definition != nullptr && CanEnterEvent(definition->m_order);
}

// Turns an event id into its order for EnterEvent and does nothing for an unknown id. Rights are
// not tested here; CanEnterEventById answers that.
void CDefectView::EnterEventWithNotes(int32_t eventId, const std::string& notes) {
    const CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(eventId) : nullptr;
    if (definition != nullptr) EnterEvent(definition->m_order, notes);
}

void CDefectView::RefreshWorkflowTab() {
    FillEventList();
    SetStatusText();
}

void CDefectView::ViewSelectedEvent() {
    if (workflow_ == nullptr) return;
    CNVEvent* event = workflow_->events->EventAt(workflow_->events->FirstSelectedRow());
    if (event == nullptr) return;
    CDefectEventDlg dialog;
    dialog.SetupEvent(document_, 2, document_->GetDefectWorkflow(), event, true, GetDefect());
    dialog.DoModal();
}

// Edits the selected event on a copy. If the view is read-only, the user may not change the event
// or the system entered it, the event is shown for viewing instead.
void CDefectView::EditSelectedEvent() {
    if (workflow_ == nullptr) return;
    CDefect* defect = GetDefect();
    const int row = workflow_->events->FirstSelectedRow();
    CNVEvent* event = workflow_->events->EventAt(row);
    CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    if (event == nullptr || defect == nullptr || workflow == nullptr) return;
    if (IsViewReadOnly() || !MayEditEvent(*event) || event->m_byUser == kSystemUser) {
        ViewSelectedEvent();
        return;
    }
    // The dialog writes into the copy, so a cancel leaves the record as it was.
    std::unique_ptr<CNVEvent> copy(event->Clone());
    if (copy == nullptr) return;
    CDefectEventDlg dialog;
    dialog.SetupEvent(document_, 1, workflow, copy.get(), false, defect);
    if (dialog.DoModal() != QDialog::Accepted) return;
    // Events are numbered from 1, so 0 means not found. The search compares pointers, because the
    // event's position is needed for the removal.
    int32_t index = 0;
    for (int32_t i = 1; i <= defect->GetEventCount(); ++i)
        if (defect->GetEventAt(i) == event) index = i;
    if (index == 0) return;
    // The false keeps the child events; DeleteSelectedEvent passes the user's answer in the same
    // place. The state is worked out after the removal and again after the changed copy is added,
    // so each step starts from a state that fits the events present.
    defect->DeleteEventAt(index, false, workflow);
    defect->UpdateWorkflowState(*workflow);
    copy->m_changed = 1;
    // The defect owns the event from the next call on. The plain pointer is kept to find its row
    // after the list is rebuilt.
    CNVEvent* edited = copy.release();
    defect->AddEvent(edited, false, workflow);
    defect->UpdateWorkflowState(*workflow);
    RefreshWorkflowTab();
    // Rebuilding the list selects the last event; this moves the selection back to the edited one,
    // whose notes are then shown.
    for (int r = 0; r < workflow_->events->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = workflow_->events->topLevelItem(r);
        const bool mine = workflow_->events->EventAt(r) == edited;
        item->setSelected(mine);
        if (mine) workflow_->events->scrollToItem(item);
    }
    ShowSelectedEventNotes();
}

// Asks before deleting, with Cancel as the default button both times. If the event has children,
// Yes deletes them too, No deletes just the event, and Cancel stops everything.
void CDefectView::DeleteSelectedEvent() {
    if (workflow_ == nullptr || IsViewReadOnly()) return;
    CDefect* defect = GetDefect();
    CNVEvent* event = workflow_->events->EventAt(workflow_->events->FirstSelectedRow());
    CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    if (event == nullptr || defect == nullptr || workflow == nullptr || !MayDeleteEvent(*event)) return;
    if (ShowMessage("Are you sure that you want to delete the selected action?",
                    kMbOkCancel | kMbIconQuestion | kMbDefButton2) != kIdOk)
        return;
    bool children = false;
    if (defect->m_events.IsParentOfAny(event)) {
        const int answer = ShowMessage("This event has child events. Do you want to delete the child events with this event?",
                                       kMbYesNoCancel | kMbIconQuestion | kMbDefButton3);
        if (answer == kIdCancel) return;
        children = answer == kIdYes;
    }
    int32_t index = 0;
    for (int32_t i = 1; i <= defect->GetEventCount(); ++i)
        if (defect->GetEventAt(i) == event) index = i;
    // The event is searched for after the questions were answered; if it is no longer in the
    // defect, nothing is deleted.
    if (index == 0) return;
    defect->DeleteEventAt(index, children, workflow);
    defect->UpdateWorkflowState(*workflow);
    RefreshWorkflowTab();
}

// An override makes sense only in a state whose m_OnlyAssign limits events to the assigned user,
// and only for an open defect the user may edit.
bool CDefectView::CanOverrideWorkflow() const {
    const CDefect* defect = GetDefect();
    const CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    if (defect == nullptr || workflow == nullptr || !HasRight(kRightOverride) || IsViewReadOnly() ||
        defect->IsClosed())
        return false;
    const CStateDefinition* state = workflow->FindState(defect->m_stateId);
    return state != nullptr && state->m_OnlyAssign != 0;
}

// ---------------------------------------------------------------- notify list

void CDefectView::AddNotifyRecipients() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || document_ == nullptr || notify_ == nullptr || IsViewReadOnly() ||
        !HasRight(kRightNotifyAdd))
        return;
    CGetMailRecipientsDlg dialog;
    // The dialog works on the defect's own list, so after an accepted dialog the page needs just a
    // refill from the record.
    dialog.SetRecipients(document_, &defect->m_notifyList, 1);
    if (dialog.DoModal() != 1) return;
    FillNotifyList();
}

void CDefectView::RemoveNotifyRecipients() {
    CDefect* defect = GetDefect();
    if (defect == nullptr || notify_ == nullptr || IsViewReadOnly() || !HasRight(kRightNotifyRemove)) return;
    // By the id each entry carries: two people may share a name.
    for (int row = notify_->list->count() - 1; row >= 0; --row) {
        // The loop goes from the bottom up, because taking out a row shifts those below it.
        QListWidgetItem* item = notify_->list->item(row);
        if (!item->isSelected()) continue;
        const int32_t id = item->data(Qt::UserRole).toInt();
        const int32_t at = defect->m_notifyList.IndexOfValue(id);
        // IndexOfValue counts from 1 and gives 0 for an id that is not there. The arguments are
        // the number of entries and the position.
        if (at != 0) defect->m_notifyList.RemoveItems(1, at);
        // takeItem hands the item to the caller, who has to delete it.
        delete notify_->list->takeItem(row);
    }
}

// ---------------------------------------------------------------- reply to submitter

std::string CDefectView::QuotedDescription(const std::string& description) {
    // Puts ">" before each line and two line breaks after the whole: "a\r\nb" becomes
    // ">a\r\n>b\r\n\r\n". Only the line feed is looked at, so it works for both kinds of line
    // break.
    std::string out = ">";
    for (size_t i = 0; i < description.size(); ++i) {
        out.push_back(description[i]);
        // A line feed that ends the text gets no sign after it.
        if (description[i] == '\n' && i + 1 < description.size()) out.push_back('>');
    }
    return out + "\r\n\r\n";
}

// Prepares a mail to the people who reported the defect. Finders who cannot be written to are left
// out with a warning, and the user can still add recipients in the dialog. Nothing is sent unless
// the dialog ends with OK.
void CDefectView::ReplyToSubmitter() {
    CDefect* defect = GetDefect();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (defect == nullptr || lookup == nullptr) return;
    // A finder or description entered a moment ago is used even though it has not been saved.
    StoreReportedByRecord(CurrentRecord());
    CAdvDynamicArray recipients;
    for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
        const int32_t id = defect->GetReportedByAt(r)->m_foundBy;
        if (id == -1 || id == 0) continue;
        const CUser* user = lookup->FindUser(id);
        if (user != nullptr && user->CanBeSentEmail(false)) recipients.AppendValue(id);
    }
    // Fewer recipients than reported-by records means that someone was left out: with three
    // records and one finder without an address, 2 is less than 3. The first wording is for a
    // single record with no recipient, the second for the rest.
    if (recipients.GetCount() < defect->GetReportedByCount()) {
        ShowMessage(defect->GetReportedByCount() == 1 && recipients.GetCount() == 0
                        ? "The user or customer that entered this defect is either inactive or does not have an "
                          "email address. You will need to add any recipients manually."
                        : "Some users or customers that entered this defect are listed as inactive or they do not "
                          "have an email address. You will need to add any additional recipients manually.",
                    kMbOk | kMbIconWarning);
    }
    std::string subject = "Re: " + StdString(defect->m_summary);
    std::string body;
    // The body quotes the first reported-by record only, whichever one is on show; without a
    // description it stays empty.
    if (defect->GetReportedByCount() > 0 && !defect->GetReportedByAt(1)->m_description.IsEmpty())
        body = QuotedDescription(StdString(defect->GetReportedByAt(1)->m_description));
    // The dialog gets pointers and can change recipients, subject and body, so the mail is sent
    // with what the user left there.
    if (DocumentDialogs().RunSendMailDialog(*document_, &recipients, &subject, &body) != kIdOk) return;
    document_->SendEmail(recipients, subject.c_str(), body.c_str());
}

// ---------------------------------------------------------------- printing

void CDefectView::PrintRecord() {
    RunRecordPrint(document_, kRecordKindDefect, recordId_, GetDefect(), WithTerms(document_, "%DFUP_L%"));
}

void CDefectView::PreviewRecord() {
    // The namespace has to be written out: inside the class the plain name finds this method and
    // not the function.
    ax::client::PreviewRecord(document_, kRecordKindDefect, recordId_, GetDefect(), WithTerms(document_, "%DFUP_L%"));
}

// ---------------------------------------------------------------- commands

bool CDefectView::OnCmdMsg(int id, CCmdUI* ui) {
    // Serves two purposes: with a ui it reports whether a command is available and under what
    // text, without one it carries the command out. True means that the command was dealt with
    // here, even if nothing could be done.
    const int place = CurrentPlace();
    auto state = [ui](const std::string& text, bool enabled) {
        ui->SetText(FromAnsi(text));
        ui->Enable(enabled);
        return true;
    };
    if (id == kCmdViewSelected || id == kCmdEditSelected || id == kCmdDeleteSelected) {
        const bool readOnly = IsViewReadOnly();
        if (place == kPlaceAttachments) {
            const CFileAttachment* selected = SelectedRecordAttachment();
            const std::string name = selected != nullptr ? StdString(selected->m_fileName) : std::string();
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Compares the last four letters in lower case, so "NOTES.TXT" counts as a text file.
            // The length is tested first, since a shorter name has no such ending to compare.
            const bool plain = lower.size() >= 4 &&
                               (lower.compare(lower.size() - 4, 4, ".bmp") == 0 || lower.compare(lower.size() - 4, 4, ".txt") == 0);
            const bool mayView = selected != nullptr && HasRight(kRightViewAttachments);
            if (id == kCmdViewSelected) {
                if (ui != nullptr) return state("View Attachment\tAlt+Enter", mayView && plain);
                if (mayView && plain) ViewRecordAttachment();
                return true;
            }
            if (id == kCmdEditSelected) {
                const bool enabled = selected != nullptr && mode_ != kModeView && lockedElsewhere_ == 0 &&
                                     HasRight(kRightViewAttachments);
                if (ui != nullptr) return state("Extract Attachment\tCtrl+E", enabled);
                if (enabled && selected->m_recordId != -1) ExtractAttachment(*document_, *const_cast<CFileAttachment*>(selected), nullptr, nullptr);
                return true;
            }
            const bool enabled = selected != nullptr && mode_ != kModeView && lockedElsewhere_ == 0 && !readOnly &&
                                 HasRight(kRightRemoveAttachments);
            if (ui != nullptr) return state("Delete Attachment\tAlt+Del", enabled);
            if (enabled) RemoveRecordAttachment();
            return true;
        }
        if (place == kPlaceWorkflow) {
            const CNVEvent* event = workflow_->events->EventAt(workflow_->events->FirstSelectedRow());
            if (id == kCmdViewSelected) {
                if (ui != nullptr) return state("View Action...\tAlt+Enter", event != nullptr);
                if (event != nullptr) ViewSelectedEvent();
                return true;
            }
            if (id == kCmdEditSelected) {
                const bool enabled = event != nullptr && !readOnly && MayEditEvent(*event);
                if (ui != nullptr) return state("Edit Action...\tCtrl+E", enabled);
                // Called for any selected event, even one that may not be changed:
                // EditSelectedEvent then shows it for viewing.
                if (event != nullptr) EditSelectedEvent();
                return true;
            }
            const bool enabled = event != nullptr && !readOnly && MayDeleteEvent(*event);
            if (ui != nullptr) return state("Delete Action\tAlt+Del", enabled);
            if (enabled) DeleteSelectedEvent();
            return true;
        }
        if (ui != nullptr) {
            // The index is the distance from kCmdViewSelected, so the three command numbers must
            // follow each other in the order View, Edit, Delete. On pages without a list the items
            // are shown disabled.
            const char* texts[3] = {"View %DFUS_L%\tAlt+Enter", "Edit %DFUS_L%\tCtrl+E", "Delete %DFUS_L%\tAlt+Del"};
            return state(WithTerms(document_, texts[id - kCmdViewSelected]), false);
        }
        return true;
    }
    if (id > kCmdEventBase && id <= kCmdLastEvent) {
        // The first event command is one above the base, so orders start at 1: base + 3 is the
        // event with order 3.
        const int32_t order = id - kCmdEventBase;
        if (ui != nullptr) {
            ui->Enable(CanEnterEvent(order));
            return true;
        }
        // Tested again when carried out, as the defect's state may have changed since the menu was
        // drawn, and a shortcut need not pass through the menu.
        if (CanEnterEvent(order)) EnterEvent(order);
        return true;
    }
    switch (id) {
        case kCmdNewReportedBy:
            if (ui != nullptr)
                ui->Enable(!IsViewReadOnly() && HasRight(kRightAddReportedBy));
            else
                NewReportedBy();
            return true;
        case kCmdDeleteReportedBy:
            if (ui != nullptr)
                ui->Enable(!IsViewReadOnly() && HasRight(kRightRemoveReportedBy) && GetDefect() != nullptr &&
                           GetDefect()->GetReportedByCount() >= 2);
            else
                RemoveReportedBy();
            return true;
        case kCmdReplyToSubmitter:
            if (ui != nullptr)
                ui->Enable(true);
            else
                ReplyToSubmitter();
            return true;
        case kCmdOverrideWorkflow:
            if (ui != nullptr)
                ui->Enable(CanOverrideWorkflow());
            else if (CanOverrideWorkflow())
                OverrideWorkflow();
            return true;
        case kCmdPrint:
            if (ui != nullptr)
                ui->Enable(true);
            else
                PrintRecord();
            return true;
        default: break;
    }
    // Commands this view does not know go on to the base class.
    return CItemDlgView::OnCmdMsg(id, ui);
}
