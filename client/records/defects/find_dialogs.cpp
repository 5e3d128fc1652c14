/*
 * Runs three small modal dialogs whose public members carry the input in and the answer out. A
 * caller sets the members, calls DoModal or DoModalIfReady and reads them back after OK; Cancel
 * leaves them as they were. The find dialog reloads its controls from the members on each run, so
 * one object can be shown again. The two number dialogs differ only in template, texts, control
 * ids and help topic; their shared base checks the typed number before the dialog may close with
 * OK.
 */
#include "client/records/defects/find_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

using namespace ax::client;

namespace {

// Replaces tokens such as %DFUP_L% in a copy of the text. Without a lookup the substitution that
// takes no project is used, so a null lookup is allowed here.
QString Terms(CAXLookup* lookup, const char* text) {
    CAXString s(text);
    if (lookup != nullptr)
        SubstituteTermTokens(lookup, s);
    else
        SubstituteOpenTermTokens(s);
    return FromAnsi(std::string(s.GetCString(), static_cast<size_t>(s.GetLength())));
}

CAXLookup* LookupOf(CDBDoc* document) {
    return document != nullptr ? document->GetLookup() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- find

CFindDefectDlg::CFindDefectDlg(CDBDoc* document, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Find %DFUP_L%"), parent), document_(document) {
    SetHelpTopic("Find.html");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    fields_ = Named(new QComboBox(this), 1124);
    text_ = Named(new QLineEdit(this), 1122);
    form->addRow(QStringLiteral("Find:"), fields_);
    form->addRow(QStringLiteral("Contains:"), text_);
    layout->addLayout(form);
    current_ = Named(new QCheckBox(QStringLiteral("Based on Current Filter"), this), 1019);
    layout->addWidget(current_);
    reason_ = Named(new QLabel(this), 2020);
    reason_->setWordWrap(true);
    layout->addWidget(reason_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* find = Named(buttons->addButton(QStringLiteral("Find"), QDialogButtonBox::AcceptRole), 1);
    find->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);
    // Only the rejected signal of the button box is connected. Find goes through OnFind instead,
    // which can decline to close the dialog.
    connect(find, &QPushButton::clicked, this, [this] { OnFind(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
}

void CFindDefectDlg::InitDialog() {
    CAXLookup* lookup = LookupOf(document_);
    setWindowTitle(Terms(lookup, "Find %DFUP_L%"));
    text_->setText(FromAnsi(searchText));
    text_->selectAll();
    text_->setFocus();
    // A tick kept from an earlier run does not survive an unusable filter: with
    // basedOnCurrentFilter true and filterUsable false the box is shown unticked and disabled, and
    // OnFind then stores false.
    current_->setChecked(basedOnCurrentFilter && filterUsable);
    current_->setEnabled(filterUsable);
    fields_->clear();
    const CFieldSecurityList* security = document_ != nullptr ? document_->GetFieldSecurity() : nullptr;
    auto hidden = [security](int32_t field) { return security != nullptr && security->IsFieldHidden(field); };
    // Each pair joins the field number used for the security check and the name with the code kept
    // as item data. OnFind reads that code and not the row, because hidden fields shift the rows:
    // with field 2 hidden, the description is row 0 but still yields code 1.
    for (const auto& [field, code] : {std::pair<int32_t, int32_t>{2, kFieldSummary}, {54, kFieldDescription}}) {
        if (hidden(field)) continue;
        CAXString name;
        // The fallback for field 2 is itself a token, so the substitution below has to run after
        // this choice.
        if (lookup == nullptr || !lookup->GetFieldName(kRecordKindDefect, field, name, false))
            name.Assign(field == 2 ? "%SUMM_L%" : "Description");
        lookup != nullptr ? SubstituteTermTokens(lookup, name) : SubstituteOpenTermTokens(name);
        fields_->addItem(FromAnsi(std::string(name.GetCString(), static_cast<size_t>(name.GetLength()))), code);
    }
    if (!hidden(87)) fields_->addItem(QStringLiteral("All Notes"), kFieldNotes);
    // Each run starts on the first visible field, whatever fieldCode holds. Index -1 marks an
    // empty combo and makes OnFind return early.
    fields_->setCurrentIndex(fields_->count() > 0 ? 0 : -1);
    reason_->setText(FromAnsi(reasonText));
}

// The members change only here, once a field is known to be chosen. An empty search text is
// accepted and stored as such.
void CFindDefectDlg::OnFind() {
    if (fields_->currentIndex() < 0) return;
    fieldCode = fields_->currentData().toInt();
    searchText = ToAnsi(text_->text());
    basedOnCurrentFilter = current_->isChecked();
    accept();
}

int CFindDefectDlg::DoModal() {
    InitDialog();
    return RunModal();
}

// ---------------------------------------------------------------- numbers

CDefectNumberDlg::CDefectNumberDlg(int templateId, const char* caption, const char* label, int editId, int labelId,
                                   CAXLookup* lookup, QWidget* parent)
    : CHelpDialog(templateId, Terms(lookup, caption), parent), lookup_(lookup) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    label_ = Named(new QLabel(Terms(lookup, label), this), labelId);
    edit_ = Named(new CAXEdit(this), editId);
    // A defect number: from 1 to the largest 32-bit number.
    edit_->SetNumberRule(NumberRule::Whole(1, 2147483647).Required());
    label_->setBuddy(edit_);
    row->addWidget(label_);
    row->addWidget(edit_);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Named(buttons->button(QDialogButtonBox::Ok), 1);
    Named(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    // Connected to the override, so that OK passes through ReadNumber before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDefectNumberDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CDefectNumberDlg::DoModalIfReady() {
    if (lookup_ == nullptr) return kNotReady;
    // Zero stands for "no number yet" and gives an empty box; 42 is shown as "42" and selected, so
    // typing replaces it.
    edit_->setText(number != 0 ? QString::number(number) : QString());
    edit_->selectAll();
    edit_->setFocus();
    return RunModal();
}

// On a failed check the member keeps its old value. The cast loses nothing, because the box's rule
// limits the number to 1 through 2147483647, which fits in 32 unsigned bits.
bool CDefectNumberDlg::ReadNumber() {
    if (!edit_->CheckTypedText()) return false;
    number = static_cast<uint32_t>(edit_->ReadNumber().whole);
    return true;
}

// A rejected number leaves the dialog open, so the user can correct the text.
void CDefectNumberDlg::accept() {
    if (ReadNumber()) QDialog::accept();
}

CGotoDefectNumberDlg::CGotoDefectNumberDlg(CAXLookup* lookup, QWidget* parent)
    : CDefectNumberDlg(kTemplate, "Go To %DFUS_L% Number", "Go To %DFUS_L% Number:", 1120, 2266, lookup, parent) {
    SetHelpTopic("Goto.html");
}

CRenumberDefectsDlg::CRenumberDefectsDlg(CAXLookup* lookup, QWidget* parent)
    : CDefectNumberDlg(kTemplate, "Renumber %DFUP_L%", "Starting number:", 1372, 1371, lookup, parent) {
    SetHelpTopic("Renumber.html");
}
