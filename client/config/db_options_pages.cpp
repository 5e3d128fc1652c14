// The eight pages of the "Database Options" sheet. Each page lists its
// controls once as bindings (how a control loads from and stores into its
// option); the page's own enabling and check come on top.
#include "client/config/db_options_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

#include "client/config/config_texts.h"
#include "client/config/rule_dialog_parts.h"
#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/workflow.h"

namespace ax::client {

namespace {

// The label tokens whose lower-case form "%..._LL%" the pages use.
constexpr std::pair<const char*, const char*> kLowerCaseTokens[] = {
    {"%VERS_LL%", "%VERS_L%"}, {"%STAT_LL%", "%STAT_L%"}, {"%REFR_LL%", "%REFR_L%"}};

// The refusal for a number outside the range that AddNumber allows; the upper bound is the largest
// 32-bit signed integer, as the options are stored as int32_t.
constexpr char kNumberRangeText[] = "Please enter an integer between 1 and 2147483647.";
// The refusal for text that cannot be read as a whole number at all, such as "abc" or an empty
// box.
constexpr char kNumberText[] = "Please enter an integer.";

using TextMember = CAXString CAXDbOptions::*;
using FlagMember = uint8_t CAXDbOptions::*;
using ShortMember = int16_t CAXDbOptions::*;
using IdMember = int32_t CAXDbOptions::*;

}  // namespace

// ---------------------------------------------------------------- the page pattern

CDBOptionsPage::CDBOptionsPage(int templateId, const char* title, const char* helpTopic)
    : title_(title), helpTopic_(helpTopic) {
    // The object name comes from the template number, so a page can be found by that number in the
    // same way as its controls.
    setObjectName(ControlName(templateId));
}

// Must run before Initialize, which loads the controls only once: a page initialized without
// options stays unloaded. The pointers are kept as given, and the bindings read through options_
// whenever they run, so the objects have to outlive the use of the page.
void CDBOptionsPage::SetData(CAXDbOptions* options, CAXLookup* lookup, CDBDoc* document, int mode) {
    options_ = options;
    lookup_ = lookup;
    document_ = document;
    mode_ = mode;
}

void CDBOptionsPage::Construct() {
    // A second run would add every control and every binding again.
    if (constructed_) return;
    constructed_ = true;
    auto* layout = new QVBoxLayout(this);
    // Build is virtual and is therefore called from here and not from the constructor, where the
    // derived page's version could not be reached yet. It creates the controls and registers their
    // bindings but reads no option values.
    Build(layout);
    // Takes up the spare height, so the controls stay together at the top of the page.
    layout->addStretch(1);
}

void CDBOptionsPage::Initialize() {
    // Loading happens once. Coming back to a page must not replace what the user has entered with
    // the stored options.
    if (initialized_) return;
    Construct();
    initialized_ = true;
    // Loading comes before Refresh because the enabling rules read the state of the check boxes,
    // which is right only after their bindings have run.
    if (options_ != nullptr)
        for (const Binding& binding : bindings_) binding.load();
    Refresh();
}

void CDBOptionsPage::Refresh() {
    // In a sheet that cannot be edited every registered input is disabled and the page's own
    // enabling is skipped, since it could switch some of them on again. Boxes made by AddShown are
    // not registered and stay readable.
    if (!IsEditable()) {
        for (QWidget* input : inputs_) input->setEnabled(false);
        return;
    }
    // A page without dependent controls sets no enabling function, and its inputs then keep their
    // state.
    if (enabling_) enabling_();
}

bool CDBOptionsPage::Store(std::string& text) {
    // A page that was never initialized has empty controls; storing them would wipe the options.
    // It reports success because it has nothing to refuse.
    if (!initialized_ || options_ == nullptr || !IsEditable()) return true;
    // Every control is checked before any option changes.
    for (const Binding& binding : bindings_)
        if (binding.check && !binding.check(text)) return false;
    // Reached only when every check has passed. Disabled controls are stored too, so switching a
    // feature off keeps the settings that belong to it.
    for (const Binding& binding : bindings_) binding.store();
    return true;
}

// Judges the option values and not the controls, so what was typed counts only after Store has
// moved it into the options. Pages without such a check always pass.
bool CDBOptionsPage::CheckOnLeave(CAXString& text) const {
    if (!check_ || options_ == nullptr) return true;
    // Starts from an empty text, so a message left from an earlier check cannot be shown for this
    // one.
    text.Assign("");
    return check_(*options_, text, Templates());
}

// Replaces the lower-case tokens first and leaves the others to WithTerms at the end. If the label
// behind %VERS_L% is "Version", then "Allow %VERS_LL% fields" becomes "Allow version fields".
std::string CDBOptionsPage::Text(const char* text) const {
    std::string shown = text;
    for (const auto& [lower, plain] : kLowerCaseTokens) {
        for (size_t at = shown.find(lower); at != std::string::npos; at = shown.find(lower, at)) {
            std::string label = WithTerms(document_, plain);
            // The detour through unsigned char is needed because tolower is undefined for negative
            // values, which letters outside ASCII can have in a plain char.
            for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            shown.replace(at, std::strlen(lower), label);
            // The search goes on behind the inserted label. A label that itself contained the
            // token would otherwise be replaced again without end.
            at += label.size();
        }
    }
    return WithTerms(document_, shown.c_str());
}

const CEmailTemplateBaseList* CDBOptionsPage::Templates() const {
    // Without a lookup the result is null, and CheckOnLeave passes that null on to the page's
    // check.
    return lookup_ != nullptr ? lookup_->m_emailTemplates.list : nullptr;
}

template <class T>
T* CDBOptionsPage::Input(T* widget, int id) {
    // Every control a user can change goes through here: the id becomes its name, and the entry in
    // inputs_ lets Refresh disable it when the sheet is only viewed.
    inputs_.push_back(Named(widget, id));
    return widget;
}

QCheckBox* CDBOptionsPage::AddCheck(QBoxLayout* layout, int id, const char* text, FlagMember member) {
    auto* box = Input(new QCheckBox(FromAnsi(Text(text)), this), id);
    layout->addWidget(box);
    // Any value other than 0 loads as checked, and storing writes exactly 1 or 0. The lambdas keep
    // the member pointer and look up options_ when they run, so they always work on the options
    // set at that moment.
    bindings_.push_back({[this, box, member] { box->setChecked(options_->*member != 0); },
                         [this, box, member] { options_->*member = box->isChecked() ? 1 : 0; },
                         {}});
    return box;
}

QLineEdit* CDBOptionsPage::AddEdit(QFormLayout* form, int id, const char* label, TextMember member, int limit,
                                   bool masked) {
    auto* edit = Input(new QLineEdit(this), id);
    edit->setMaxLength(limit);
    // A saved password comes as the unchanged marker and goes back as it came.
    if (masked) edit->setEchoMode(QLineEdit::Password);
    form->addRow(FromAnsi(Text(label)), edit);
    // Text is held as ANSI in the options and as Unicode in the control, so it is converted in
    // both directions.
    bindings_.push_back({[this, edit, member] { edit->setText(FromAnsi((options_->*member).GetCString())); },
                         [this, edit, member] { (options_->*member).Assign(ToAnsi(edit->text()).c_str()); },
                         {}});
    return edit;
}

bool CDBOptionsPage::CheckNumberBox(CAXEdit* edit, std::string& text, const char* notANumber,
                                    const char* outOfRange) {
    // Chooses the message by the kind of fault. For a box made by AddNumber, 0 gets the range text
    // and "abc" the text for no number. A caller that passes null for both gets a text built from
    // the box's own field name, its content and its rule.
    const NumberReading typed = edit->ReadNumber();
    if (typed.Readable()) return true;
    if (typed.fault == NumberFault::kOutOfRange && outOfRange != nullptr)
        text = outOfRange;
    else if (notANumber != nullptr)
        text = notANumber;
    else
        text = NumberRefusalText(edit->FieldNameForTexts(), ToAnsi(edit->text()).c_str(), edit->GetNumberRule(),
                                 typed.fault);
    // Puts the user in the box that was refused, with its content selected, so that typing
    // replaces it.
    edit->setFocus();
    edit->selectAll();
    return false;
}

QLineEdit* CDBOptionsPage::AddNumber(QFormLayout* form, int id, const char* label, int32_t CAXDbOptions::*member) {
    auto* edit = Input(new CAXEdit(this), id);
    // Required makes an empty box a fault as well. The bounds fit into int32_t, so the conversion
    // when storing cannot lose anything.
    edit->SetNumberRule(NumberRule::Whole(1, 2147483647).Required());
    form->addRow(FromAnsi(Text(label)), edit);
    bindings_.push_back({[this, edit, member] { edit->setText(QString::number(options_->*member)); },
                         [this, edit, member] {
                             const NumberReading typed = edit->ReadNumber();
                             // Store has already checked the box by now; the test here keeps the
                             // old option value should the text not be readable after all.
                             if (typed.Readable()) options_->*member = static_cast<int32_t>(typed.whole);
                         },
                         [edit](std::string& text) { return CheckNumberBox(edit, text, kNumberText, kNumberRangeText); }});
    return edit;
}

QComboBox* CDBOptionsPage::AddChoice(QFormLayout* form, int id, const char* label,
                                     std::initializer_list<const char*> items, ShortMember member) {
    auto* combo = Input(new QComboBox(this), id);
    // The position of an item decides what is stored, so items may only be added at the end
    // without changing the meaning of saved options. With "User", "Customer" and "User or
    // Customer" the stored values are 1, 2 and 3.
    for (const char* item : items) combo->addItem(FromAnsi(item));
    form->addRow(FromAnsi(Text(label)), combo);
    // The option holds the choice's index + 1; 0 (or anything unknown) chooses none.
    bindings_.push_back({[this, combo, member] {
                             const int index = options_->*member - 1;
                             // Index -1 shows an empty selection. Storing adds 1 to the index, so
                             // no selection goes back as 0.
                             combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
                         },
                         [this, combo, member] { options_->*member = static_cast<int16_t>(combo->currentIndex() + 1); },
                         {}});
    return combo;
}

QComboBox* CDBOptionsPage::AddTemplateChoice(QFormLayout* form, int id, IdMember member) {
    auto* combo = Input(new CAXDropdownDataMenu(this), id);
    form->addRow(QStringLiteral("Email template:"), combo);
    bindings_.push_back({[this, combo, member] {
                             CAXDropdownData templates;
                             // The list is filled when the page loads, with the stored template id
                             // passed along. Without a lookup it stays empty, and FillRuleCombo
                             // still receives the id to select.
                             if (lookup_ != nullptr) lookup_->FillEmailTemplateDropdown(templates, 0, options_->*member);
                             FillRuleCombo(combo, templates, options_->*member);
                         },
                         [this, combo, member] { options_->*member = RuleComboId(combo); },
                         {}});
    return combo;
}

QButtonGroup* CDBOptionsPage::AddRadios(QBoxLayout* layout, std::initializer_list<std::pair<int, const char*>> buttons,
                                        ShortMember member) {
    auto* group = new QButtonGroup(this);
    int index = 0;
    for (const auto& [id, text] : buttons) {
        auto* radio = Input(new QRadioButton(FromAnsi(Text(text)), this), id);
        // The button ids count from 0 in the order given, and that number is what the option
        // holds. This differs from AddChoice, which stores the position plus 1.
        group->addButton(radio, index++);
        layout->addWidget(radio);
    }
    bindings_.push_back({[this, group, member] {
                             // A stored value without a button checks none.
                             if (QAbstractButton* button = group->button(options_->*member)) {
                                 button->setChecked(true);
                             } else {
                                 // An exclusive group does not let its checked button be
                                 // unchecked, so the rule is lifted while all are cleared and then
                                 // set again.
                                 group->setExclusive(false);
                                 for (QAbstractButton* b : group->buttons()) b->setChecked(false);
                                 group->setExclusive(true);
                             }
                         },
                         [this, group, member] {
                             // With no button checked the id is -1, and the option keeps its
                             // value. A stored value that matches no button thus survives until
                             // the user picks one.
                             if (group->checkedId() >= 0) options_->*member = static_cast<int16_t>(group->checkedId());
                         },
                         {}});
    return group;
}

QLineEdit* CDBOptionsPage::AddShown(QFormLayout* form, int id, const char* label, const std::function<std::string()>& text) {
    // Named directly and not through Input, so Refresh leaves it enabled and its text can still be
    // selected and copied in a sheet that is only viewed.
    auto* shown = Named(new QLineEdit(this), id);
    shown->setReadOnly(true);
    form->addRow(FromAnsi(Text(label)), shown);
    // The function is copied into the binding because the caller's argument may be a temporary. It
    // is called while loading, when the options are known to be set. There is nothing to store.
    bindings_.push_back({[shown, text] { shown->setText(FromAnsi(text())); }, [] {}, {}});
    return shown;
}

void CDBOptionsPage::AddBinding(std::function<void()> load, std::function<void()> store,
                                std::function<bool(std::string&)> check) {
    // For controls the other helpers do not cover. The check may be empty, in which case Store
    // skips it; load and store are called without a test and must be given.
    bindings_.push_back({std::move(load), std::move(store), std::move(check)});
}

QGroupBox* CDBOptionsPage::Group(QBoxLayout* layout, const char* title) {
    // The group comes without a layout of its own; the caller creates one in it before adding
    // controls.
    auto* group = new QGroupBox(FromAnsi(Text(title)), this);
    layout->addWidget(group);
    return group;
}

// ---------------------------------------------------------------- the pages

namespace {

// Plain bindings with no dependent controls and no check of its own, so leaving it is never
// refused. The creation date is shown but cannot be changed.
class GeneralOptionsPage : public CDBOptionsPage {
public:
    GeneralOptionsPage() : CDBOptionsPage(kDBOptionsGeneralPage, "General", "Setting_general_options.html") {}

protected:
    void Build(QVBoxLayout* layout) override {
        auto* form = new QFormLayout();
        layout->addLayout(form);
        AddEdit(form, 1000, "Project Name:", &CAXDbOptions::m_projectName, 255);
        AddEdit(form, 1001, "Description:", &CAXDbOptions::m_projectDescription, 255);
        AddShown(form, 1003, "Project creation date:", [this] {
            CAXString text;
            // A date that is not set leaves the text empty, so the box appears blank.
            if (options_->m_creationDate.IsSet()) options_->m_creationDate.FormatLocalDateTime(text, false, false);
            return std::string(text.GetCString());
        });
        AddCheck(layout, 1019, "Hide navigation buttons if no security access", &CAXDbOptions::m_webHideNavigation);
        AddCheck(layout, 1021, "Replace graphics if field labels are renamed", &CAXDbOptions::m_webReplaceGraphics);
        AddCheck(layout, 1017, "Show inactive states and events in reports, filters, list windows, etc.",
                 &CAXDbOptions::m_showInactiveStates);
    }
};

// Decides which sources of new defects get numbers at once, and holds the next numbers to hand out
// and the handling of version fields. The two number boxes are the only controls here that can
// make Store refuse the page.
class DefectOptionsPage : public CDBOptionsPage {
public:
    DefectOptionsPage() : CDBOptionsPage(kDBOptionsDefectsPage, "%DFUP_L%", "Setting_defect_options.html") {}

protected:
    void Build(QVBoxLayout* layout) override {
        auto* numbering = Group(layout, "Number %DFLP_L% when...");
        auto* boxes = new QVBoxLayout(numbering);
        AddCheck(boxes, 1019, "%DFUP_L% are submitted by Ambrix Pro users", &CAXDbOptions::m_numberClientDefects);
        AddCheck(boxes, 1021, "%DFUP_L% are imported from Fennick", &CAXDbOptions::m_numberReporterDefects);
        AddCheck(boxes, 1445, "%DFUP_L% are imported from email", &CAXDbOptions::m_numberMailDefects);
        AddCheck(boxes, 1446, "%DFUP_L% are imported from Pardell page", &CAXDbOptions::m_numberPardellDefects);
        AddCheck(boxes, 1452, "%DFUP_L% are imported from a text or XML file", &CAXDbOptions::m_numberImportDefects);
        AddCheck(boxes, 1453, "%DFUP_L% are submitted via SOAP server", &CAXDbOptions::m_numberSoapDefects);
        auto* form = new QFormLayout();
        layout->addLayout(form);
        AddNumber(form, 1447, "Next %DFLS_L% number is:", &CAXDbOptions::m_nextDefectNumber);
        AddNumber(form, 1448, "Next sequence number is:", &CAXDbOptions::m_nextSequenceNumber);
        auto* versions = Group(layout, "%VERS_L% fields");
        auto* rows = new QVBoxLayout(versions);
        // Stored by position: 0 allows free text, 1 restricts the fields to the menu options.
        AddRadios(rows,
                  {{1018, "Allow %VERS_LL% fields to accept free form text entry"},
                   {1020, "Restrict %VERS_LL% fields to pop-up menu options"}},
                  &CAXDbOptions::m_versionFieldFormat);
        AddCheck(rows, 1017, "When sorting on %VERS_LL% field, use advanced logic", &CAXDbOptions::m_advancedVersionSort);
        AddCheck(layout, 1022, "Enable logging of historical %DFLS_L% information", &CAXDbOptions::m_logHistory);
    }
};

// Its controls depend on each other on two levels: the switch for mail governs the page, and the
// switch for closed mail governs its own settings below that. Leaving the page checks the
// templates chosen for both kinds of mail.
class SendMailOptionsPage : public CDBOptionsPage {
public:
    SendMailOptionsPage() : CDBOptionsPage(kDBOptionsSendMailPage, "Send Mail", "Setting_sendmail_options.html") {
        SetCheck([](const CAXDbOptions& options, CAXString& text, const CEmailTemplateBaseList* templates) {
            // The second check runs only if the first one passes, so the text holds the first
            // problem found.
            return options.ValidateClosedAckTemplate(text, templates) &&
                   options.ValidateNotificationAckTemplate(text, templates);
        });
    }

protected:
    void Build(QVBoxLayout* layout) override {
        QCheckBox* enabled = AddCheck(layout, 1019, "Enable sending of mail for this project", &CAXDbOptions::m_sendMail);
        auto* account = Group(layout, "Notification account");
        auto* accountRows = new QVBoxLayout(account);
        QButtonGroup* rule = AddRadios(
            accountRows,
            {{2132, "Always use the notification email account for the return address"},
             {2133, "Only use notification account if no Ambrix user is logged in"},
             {2134, "Only use notification account if the logged in user's email address is blank"}},
            &CAXDbOptions::m_returnAddressRule);
        auto* accountForm = new QFormLayout();
        accountRows->addLayout(accountForm);
        QLineEdit* name = AddEdit(accountForm, 2137, "Notification account name:", &CAXDbOptions::m_notificationName, 63);
        QLineEdit* address =
            AddEdit(accountForm, 1444, "Notification account email address:", &CAXDbOptions::m_notificationAddress, 63);
        auto* closedGroup = Group(layout, "\"Closed\" %STAT_LL% notification");
        auto* closedRows = new QVBoxLayout(closedGroup);
        QCheckBox* closed = AddCheck(
            closedRows, 1021, "Send mail to %DFLS_L%'s submitters if the %DFLS_L% moves to a \"Closed\" state",
            &CAXDbOptions::m_sendClosedMail);
        auto* closedForm = new QFormLayout();
        closedRows->addLayout(closedForm);
        QComboBox* kind = AddChoice(closedForm, 1022, "Send notification if the submitter is a",
                                    {"User", "Customer", "User or Customer"}, &CAXDbOptions::m_closedMailSubmitterKind);
        QCheckBox* addedClosed = AddCheck(closedRows, 1017,
                                          "Don't send notification if %DFLS_L% is added in a closed %STAT_LL%",
                                          &CAXDbOptions::m_noClosedMailWhenAddedClosed);
        auto* closedTemplateForm = new QFormLayout();
        closedRows->addLayout(closedTemplateForm);
        QComboBox* closedTemplate = AddTemplateChoice(closedTemplateForm, 2787, &CAXDbOptions::m_closedTemplateId);
        auto* listGroup = Group(layout, "%DFUS_L% notification list template");
        auto* listForm = new QFormLayout(listGroup);
        QComboBox* listTemplate = AddTemplateChoice(listForm, 2788, &CAXDbOptions::m_notificationTemplateId);
        // The lambda copies the pointers of the controls, which are locals of Build, and it is
        // called long after Build has returned. The controls themselves belong to the page.
        SetEnabling([=] {
            const bool mail = enabled->isChecked();
            // A button group is no widget and cannot be disabled as a whole, so each of its
            // buttons is set.
            for (QAbstractButton* b : rule->buttons()) b->setEnabled(mail);
            for (QWidget* w : std::initializer_list<QWidget*>{name, address, closed, listTemplate}) w->setEnabled(mail);
            // Both switches have to be on. With mail off, the closed settings are disabled even
            // though their own box may still be checked.
            const bool closedMail = mail && closed->isChecked();
            for (QWidget* w : std::initializer_list<QWidget*>{addedClosed, kind, closedTemplate})
                w->setEnabled(closedMail);
        });
        // The clicked signal comes from the user only, not from setChecked. Loading the page
        // therefore causes no Refresh for each box, and Initialize calls it once when all values
        // are in place.
        for (QCheckBox* box : {enabled, closed}) connect(box, &QCheckBox::clicked, this, [this] { Refresh(); });
    }
};

// Two independent flags, one for adding and one for editing a defect, with neither enabling rules
// nor a check.
class RelationshipOptionsPage : public CDBOptionsPage {
public:
    RelationshipOptionsPage()
        : CDBOptionsPage(kDBOptionsRelationshipsPage, "Relationships", "Set_field_relationship.html") {}

protected:
    void Build(QVBoxLayout* layout) override {
        auto* group = Group(layout, "When a parent field's value makes the child field's value invalid");
        auto* rows = new QVBoxLayout(group);
        AddCheck(rows, 2138, "On the Add %DFUS_L% window, force the child field's value to <not set>",
                 &CAXDbOptions::m_relationsForceAdd);
        AddCheck(rows, 2139, "On the Edit %DFUS_L% window, force the child field's value to <not set>",
                 &CAXDbOptions::m_relationsForceEdit);
    }
};

// Holds the mailbox to read, the interval and the acknowledgement. Numbers are judged in two
// steps: the binding refuses text that is no 16-bit number while storing, and the page's check
// then judges the stored wait times.
class ImportMailOptionsPage : public CDBOptionsPage {
public:
    ImportMailOptionsPage() : CDBOptionsPage(kDBOptionsImportMailPage, "Import Mail", "Setting_importmail_options.html") {
        SetCheck([](const CAXDbOptions& options, CAXString& text, const CEmailTemplateBaseList* templates) {
            // The wait times come first; the template is looked at only once they are accepted.
            return options.ValidateConnectionWaitTimes(text) && options.ValidateImportMailAckTemplate(text, templates);
        });
    }

protected:
    void Build(QVBoxLayout* layout) override {
        QCheckBox* enabled = AddCheck(layout, 1355, "Enable importing %DFLP_L% via email", &CAXDbOptions::m_importMail);
        auto* form = new QFormLayout();
        layout->addLayout(form);
        QLineEdit* host = AddEdit(form, 1361, "POP3 Host:", &CAXDbOptions::m_pop3Host, 255);
        QLineEdit* account = AddEdit(form, 1360, "Account Name:", &CAXDbOptions::m_pop3Account, 255);
        // The last argument masks the characters on screen; loading and storing work as for any
        // other text.
        QLineEdit* password = AddEdit(form, 1034, "Password:", &CAXDbOptions::m_pop3Password, 255, true);
        // Stored as position plus 1, so "5 minutes" is 1 and "Never" is 10.
        QComboBox* interval =
            AddChoice(form, 1354, "Look for new files every",
                      {"5 minutes", "10 minutes", "30 minutes", "1 hour", "2 hours", "4 hours", "6 hours", "8 hours",
                       "12 hours", "Never"},
                      &CAXDbOptions::m_mailLookInterval);
        QCheckBox* ack = AddCheck(layout, 1356, "Email an acknowledgement to the submitter", &CAXDbOptions::m_mailImportAck);
        QCheckBox* sequence = AddCheck(layout, 1362, "Enter next sequence number in %DFLS_L%'s %REFR_LL% field",
                                       &CAXDbOptions::m_mailImportSequence);
        auto* waits = new QFormLayout();
        layout->addLayout(waits);
        QLineEdit* initial = AddWait(waits, 2483, "Time to wait for initial connection response (seconds):",
                                     &CAXDbOptions::m_mailInitialWait);
        QLineEdit* other = AddWait(waits, 1018, "Time to wait for other connection responses (seconds):",
                                   &CAXDbOptions::m_mailOtherWait);
        auto* templateForm = new QFormLayout();
        layout->addLayout(templateForm);
        QComboBox* ackTemplate = AddTemplateChoice(templateForm, 1024, &CAXDbOptions::m_mailImportAckTemplateId);
        SetEnabling([=] {
            const bool on = enabled->isChecked();
            for (QWidget* w : std::initializer_list<QWidget*>{host, account, password, interval, ack, sequence, initial, other})
                w->setEnabled(on);
            // Needs both boxes: with the import on but the acknowledgement off, no template can be
            // chosen.
            ackTemplate->setEnabled(on && ack->isChecked());
        });
        for (QCheckBox* box : {enabled, ack}) connect(box, &QCheckBox::clicked, this, [this] { Refresh(); });
    }

private:
    // A wait time as a 16-bit number; the page's check gives its range. A
    // text that is no such number is refused naming the box; an empty one
    // is 0, for the page's check to judge.
    QLineEdit* AddWait(QFormLayout* form, int id, const char* label, ShortMember member) {
        auto* edit = Input(new CAXEdit(this), id);
        // The bounds are those of int16_t, so the cast when storing cannot overflow. Required is
        // left out on purpose of the rule: an empty box has to be readable.
        edit->SetNumberRule(NumberRule::Whole(-32768, 32767));
        form->addRow(FromAnsi(Text(label)), edit);
        AddBinding([this, edit, member] { edit->setText(QString::number(options_->*member)); },
                   [this, edit, member] {
                       const NumberReading typed = edit->ReadNumber();
                       // A text that cannot be read leaves the option as it was, though the check
                       // normally stops Store before this point.
                       if (typed.Readable()) options_->*member = static_cast<int16_t>(typed.whole);
                   },
                   [edit](std::string& text) { return CheckNumberBox(edit, text, nullptr, nullptr); });
        return edit;
    }
};

// Has no main switch: only the acknowledgement box governs another control, its template. The two
// directories are shown for information and cannot be edited here.
class FennickOptionsPage : public CDBOptionsPage {
public:
    FennickOptionsPage() : CDBOptionsPage(kDBOptionsFennickPage, "Fennick", "Setting_Fennick_options.html") {
        SetCheck([](const CAXDbOptions& options, CAXString& text, const CEmailTemplateBaseList* templates) {
            return options.ValidateFennickAckTemplate(text, templates);
        });
    }

protected:
    void Build(QVBoxLayout* layout) override {
        auto* form = new QFormLayout();
        layout->addLayout(form);
        // Stored as position plus 1, from 1 for "10 seconds" to 9 for "Never".
        AddChoice(form, 1263, "Look for new files every",
                  {"10 seconds", "30 seconds", "1 minute", "2 minutes", "5 minutes", "10 minutes", "30 minutes",
                   "1 hour", "Never"},
                  &CAXDbOptions::m_reporterLookInterval);
        // The lambda reads the directory when the page loads, not while it is being built.
        AddShown(form, 1261, "Look for new Fennick files in the directory:",
                 [this] { return std::string(options_->m_reporterDirectory.GetCString()); });
        AddChoice(form, 1267, "After importing,",
                  {"leave files in directory", "move files to another directory", "delete files"},
                  &CAXDbOptions::m_reporterAfterImport);
        AddShown(form, 1262, "Move imported files to directory:",
                 [this] { return std::string(options_->m_reporterMoveDirectory.GetCString()); });
        QCheckBox* ack = AddCheck(layout, 1387, "Email an acknowledgement to the submitter", &CAXDbOptions::m_reporterAck);
        AddCheck(layout, 1388, "Enter next sequence number in %DFLS_L%'s %REFR_LL% field",
                 &CAXDbOptions::m_reporterSequence);
        auto* templateForm = new QFormLayout();
        layout->addLayout(templateForm);
        QComboBox* ackTemplate = AddTemplateChoice(templateForm, 1024, &CAXDbOptions::m_reporterAckTemplateId);
        // The template is the only dependent control, so one line is enough; Refresh calls it
        // after loading and after each click on the box.
        SetEnabling([=] { ackTemplate->setEnabled(ack->isChecked()); });
        connect(ack, &QCheckBox::clicked, this, [this] { Refresh(); });
    }
};

// Besides plain options it holds a list of fields kept as a set of ids, which needs a binding of
// its own. Leaving the page checks only the acknowledgement template.
class PardellOptionsPage : public CDBOptionsPage {
public:
    PardellOptionsPage() : CDBOptionsPage(kDBOptionsPardellPage, "Pardell", "Setting_Pardell_options.html") {
        SetCheck([](const CAXDbOptions& options, CAXString& text, const CEmailTemplateBaseList* templates) {
            return options.ValidatePardellAckTemplate(text, templates);
        });
    }

protected:
    void Build(QVBoxLayout* layout) override {
        QCheckBox* enabled =
            AddCheck(layout, 1019, "Enable entering %DFLP_L% via the Pardell web page", &CAXDbOptions::m_pardellEnabled);
        auto* form = new QFormLayout();
        layout->addLayout(form);
        QLineEdit* page = AddEdit(form, 1442, "Pardell HTML page:", &CAXDbOptions::m_pardellPageName, 255);
        QCheckBox* ack = AddCheck(layout, 1021, "Email an acknowledgement to the submitter", &CAXDbOptions::m_pardellAck);
        QCheckBox* sequence = AddCheck(layout, 1443, "Enter next sequence number in %DFLS_L%'s %REFR_LL% field",
                                       &CAXDbOptions::m_pardellSequence);
        QCheckBox* required =
            AddCheck(layout, 1022, "Enforce required field validation", &CAXDbOptions::m_pardellRequiredFields);
        QCheckBox* defaults = AddCheck(layout, 1023, "Use default values", &CAXDbOptions::m_pardellDefaults);
        auto* note = new QLabel(QStringLiteral("The Pardell page will not include JavaScript to handle field "
                                               "relationships for the fields selected below.  See the help file for "
                                               "more information."),
                                this);
        // Without wrapping, this long note would force the page to the width of a single line.
        note->setWordWrap(true);
        layout->addWidget(note);
        auto* fields = Input(new CCheckableItemList(this), 2113);
        layout->addWidget(fields);
        // Registered directly because the option is read and written through a getter and a
        // setter, so there is no member pointer for the helpers to use.
        AddBinding(
            [this, fields] {
                CAXDropdownData candidates;
                if (lookup_ != nullptr) lookup_->FillPickListFields(&candidates, false);
                // The rows must exist before CheckOnly can mark those whose ids are stored.
                // Without a lookup the list is empty and there is nothing to mark.
                fields->FillFromDropdownData(&candidates, false, false);
                fields->CheckOnly(options_->GetPardellNoScriptFields());
            },
            [this, fields] {
                // A fresh array is made for each store and handed over to the options; the page
                // keeps no pointer to it.
                auto* ids = new CAdvDynamicArray();
                fields->GetIdsByState(*ids, true);
                options_->SetPardellNoScriptFields(ids);
            });
        auto* templateForm = new QFormLayout();
        layout->addLayout(templateForm);
        QComboBox* ackTemplate = AddTemplateChoice(templateForm, 1024, &CAXDbOptions::m_pardellAckTemplateId);
        // The page name and the options for submitted defects follow the main switch, while the
        // template also needs the acknowledgement box.
        SetEnabling([=] {
            const bool on = enabled->isChecked();
            for (QWidget* w : std::initializer_list<QWidget*>{page, ack, sequence, required, defaults}) w->setEnabled(on);
            ackTemplate->setEnabled(on && ack->isChecked());
        });
        for (QCheckBox* box : {enabled, ack}) connect(box, &QCheckBox::clicked, this, [this] { Refresh(); });
    }
};

// Combines simple choices with two lists in which several fields can be checked. It has no
// dependent controls and no check on leaving.
class ReportOptionsPage : public CDBOptionsPage {
public:
    ReportOptionsPage() : CDBOptionsPage(kDBOptionsReportsPage, "Reports", "Setting_report_options.html") {}

protected:
    void Build(QVBoxLayout* layout) override {
        auto* form = new QFormLayout();
        layout->addLayout(form);
        // Stored as position plus 1, whereas the time zone below is stored as the plain button
        // position: 0 for the server's zone, 1 for GMT.
        AddChoice(form, 1022, "Look for new server stylesheets every:",
                  {"10 seconds", "5 minutes", "10 minutes", "30 minutes", "1 hour"},
                  &CAXDbOptions::m_styleSheetLookInterval);
        auto* zone = Group(layout, "Report time zone");
        auto* zoneRows = new QVBoxLayout(zone);
        AddRadios(zoneRows, {{1018, "Use server computer's time zone"}, {2412, "Use GMT time zone"}},
                  &CAXDbOptions::m_reportTimeZone);
        auto* hours = new QFormLayout();
        layout->addLayout(hours);
        // The same candidates are offered in both lists; the last argument decides which option
        // each list loads from and stores into.
        AddHours(hours, 1023, "Actual Hours Fields:", true);
        AddHours(hours, 1024, "Estimated Hours Fields:", false);
    }

private:
    // The time-tracking fields counted as actual (or else estimated) hours.
    void AddHours(QFormLayout* form, int id, const char* label, bool actual) {
        // One method serves both lists. The flag is copied into the two lambdas, so loading and
        // storing are sure to use the same option.
        auto* combo = Input(new CAXMultiSelectDropdownDataMenu(this), id);
        form->addRow(FromAnsi(Text(label)), combo);
        AddBinding(
            [this, combo, actual] {
                // The candidates come from the defect workflow. Without a document or a workflow
                // the list stays empty.
                CAXDropdownData fields;
                if (document_ != nullptr)
                    if (CWorkflow* workflow = document_->GetWorkflow(kRecordKindDefect))
                        workflow->FillTimeTrackingFields(fields, lookup_);
                // Filling comes first, because the stored ids can be checked only on entries that
                // are already there.
                combo->FillFromDropdownData(&fields);
                combo->SetChecksFromList(
                    actual ? options_->GetActualHoursFields() : options_->GetEstimatedHoursFields(), true, true);
            },
            [this, combo, actual] {
                // Only the checked ids are collected, in a new array that is handed to the one
                // setter the flag selects.
                auto* ids = new CAdvDynamicArray();
                combo->GetCheckedIds(*ids);
                if (actual)
                    options_->SetActualHoursFields(ids);
                else
                    options_->SetEstimatedHoursFields(ids);
            });
    }
};

}  // namespace

std::vector<CDBOptionsPage*> CreateDBOptionsPages() {
    // The pages are created without a parent, so the caller has to take them over. They are still
    // empty at this point: each needs SetData and then Initialize before it shows anything. The
    // order here is the order in which the caller receives them.
    return {new GeneralOptionsPage(),      new DefectOptionsPage(),   new SendMailOptionsPage(),
            new RelationshipOptionsPage(), new ImportMailOptionsPage(), new FennickOptionsPage(),
            new PardellOptionsPage(),      new ReportOptionsPage()};
}

}  // namespace ax::client
