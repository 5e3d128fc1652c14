/*
 * Builds and runs the modal windows of the source-control commands, with Qt widgets whose object
 * names are numeric ids. A caller sets a dialog's fields and calls DoModal, which fits the
 * controls to the provider type of the controller and runs the window; the button handlers then
 * copy the controls back into the fields the caller reads. The dialogs with a "Shift key" box also
 * share a per-dialog registry flag, loaded on construction and written by their buttons. The
 * attach dialog works differently: it opens the provider's project first and gives the controller
 * small adapters through which its tree and file list are filled. The last functions hand the
 * history window to the rest of the program through a factory.
 */
#include "client/scc/windows/scc_dialogs.h"

#include <sys/stat.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/scc/controllers/nvscc_controller.h"
#include "client/scc/controllers/project_tree.h"
#include "client/scc/controllers/sccapi_controller.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "platform/registry/registry.h"

using namespace ax::client;
using ax::platform::registry::Key;
using ax::platform::registry::Root;

namespace ax::client {
// Names of numbers under the user's client key, one for each dialog with a "Shift key" box. The
// number 1 shows the dialog every time; any other number means only while Shift is down.
const char kShowDetachValue[] = "DisplayDetachConfirmationDialogOnShiftKeyUp";
const char kShowCheckoutValue[] = "DisplayCheckoutDialogOnShiftKeyUp";
const char kShowGetValue[] = "DisplayGetDialogOnShiftKeyUp";
const char kShowUndoValue[] = "DisplayUnCheckoutDialogOnShiftKeyUp";
const char kShowViewValue[] = "DisplayViewConfirmationDialogOnShiftKeyUp";
// Holds an option number, not a yes/no flag like the names above. The view dialog reads it for
// text files only.
const char kDefaultViewOptionValue[] = "DefaultViewOption";
const char kSccBuildingListNotice[] =
    "We are currently building a list of all archived files in the configured project. Depending on the number "
    "of archives, this may take several minutes.";
const char kSccSetupBroken[] =
    "The scci setup is not functioning properly. Please go back to the Configure SCC Integration dialog, and "
    "ensure that you have configured it correctly.";

namespace {
// Below zero the real keyboard is asked; 1 stands for Shift down, and 0 or a larger number for
// Shift up.
int g_shiftState = -1;
}  // namespace

// Asks for the state of the keys at this moment rather than at the last event Qt handled, so the
// answer holds even while key events are still waiting in the queue.
bool IsSccShiftDown() {
    if (g_shiftState >= 0) return g_shiftState == 1;
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

// The override holds for the whole process until it is changed; -1 goes back to the real keyboard.
void SetSccShiftDownForTests(int state) { g_shiftState = state; }

// A missing controller or missing settings give kSccNoProvider, so callers can compare the type
// without testing for null first.
int32_t SccProviderTypeOf(const CSCCIControllerBase* controller) {
    const CSccLocalSettings* settings = controller != nullptr ? controller->GetConfigurationController() : nullptr;
    return settings != nullptr ? settings->GetProviderType() : kSccNoProvider;
}

// The separator itself is dropped: "src/main.c" gives "src". A path without a separator and one
// whose only separator is its first character both give an empty string.
std::string SccFolderPart(const std::string& path) {
    const size_t cut = SccLastSeparator(path);
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// A path without a separator is a file name as it stands; one that ends with a separator gives an
// empty name.
std::string SccFileName(const std::string& path) {
    const size_t cut = SccLastSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
}  // namespace ax::client

namespace {

// Copies by the string's stored length, not up to the first zero byte.
std::string SccText(const CAXString& s) { return std::string(s.GetCString(), static_cast<size_t>(s.GetLength())); }
CAXString SccAx(const std::string& s) { return CAXString(s.c_str()); }
// Trims before the conversion, so a field holding nothing but blanks comes out as an empty path.
CAXString Trimmed(const QString& text) { return SccAx(ToAnsi(text.trimmed())); }

// Makes the button row with the object names "1" and "2", by which the constructors can find a
// button again. Cancel is already wired to reject(), but the OK button comes back through ok
// without a handler: the dialog must connect it and call accept() itself, or the button does
// nothing.
QHBoxLayout* OkCancelRow(QDialog* dialog, const char* okText, const char* cancelText, QPushButton** ok) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* okButton = Named(new QPushButton(QString::fromLatin1(okText), dialog), 1);
    okButton->setDefault(true);
    auto* cancel = Named(new QPushButton(QString::fromLatin1(cancelText), dialog), 2);
    row->addWidget(okButton);
    row->addWidget(cancel);
    // The dialog is the receiver of this connection. That is what lets a dialog with its own
    // Cancel handler remove this one with disconnect(cancel, nullptr, this, nullptr).
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    if (ok != nullptr) *ok = okButton;
    return row;
}

// The entries of a drop-down list, each with the value it stands for.
void AddOption(QComboBox* combo, const char* text, int32_t value) { combo->addItem(QString::fromLatin1(text), value); }
// A value the list does not offer selects the first entry. For example, a preset of
// kReplaceReplace finds nothing in the StarTeam check-out list, so findData gives -1 and entry 0,
// "Ask", is chosen.
void SelectOption(QComboBox* combo, int32_t value) {
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}
// The project tree shows its top folders without their leading "/": PVCS
// paths and those of RCS and CVS (absolute paths of this machine) get it back.
bool NeedsLeadingSlash(int32_t type, const std::string& path) {
    // PVCS paths get the slash whatever they begin with. RCS and CVS paths get it only when it is
    // absent: "home/src" needs one, "/home/src" does not, and an empty path is left alone.
    if (type == kSccPvcs) return true;
    return (type == kSccComponentRcs || type == kSccCvs) && !path.empty() && path.front() != '/';
}

// With nothing selected *value keeps what it had, so the option preset by the caller survives.
bool ChosenOption(const QComboBox* combo, int32_t* value) {
    if (combo->currentIndex() < 0) return false;
    *value = combo->currentData().toInt();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- setting

bool SCCIShiftKeySetting::Load() {
    // Each failure (no value name, no key, no such value) returns false and leaves m_show as it
    // was, so the default of a new setting stays in force until something has been saved.
    if (m_valueName.empty()) return false;
    Key key;
    if (Key::Open(Root::User, kClientKey, &key) != 0) return false;
    uint32_t value = 0;
    if (key.ReadDword(m_valueName, &value) != 0) return false;
    // Only 1 counts as "show"; 0 and all other numbers mean "only with Shift".
    m_show = value == 1;
    return true;
}

// m_show changes before the registry is written, so this object follows the new choice even when
// the key cannot be created. Without a value name nothing changes at all.
void SCCIShiftKeySetting::Save(bool show) {
    if (m_valueName.empty()) return;
    m_show = show;
    Key key;
    if (CreateClientKey(&key) == 0) key.WriteDword(m_valueName, show ? 1u : 0u);
}

// ---------------------------------------------------------------- bases

CSCCIDialogBase::CSCCIDialogBase(int templateId, const char* caption, const char* helpPage,
                                 CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent)
    : QDialog(parent), m_showAdvanced(showAdvanced), m_helpPage(helpPage), m_controller(controller) {
    // The template id serves as the window's object name, as the control ids do for its children.
    // m_helpPage keeps only the pointer, so the text must outlive the dialog; the constructors
    // here pass literals.
    setObjectName(QString::number(templateId));
    setWindowTitle(QString::fromLatin1(caption));
}

// Without a controller this returns false and does not touch result, so the code in it is still
// the one the caller put there.
bool CSCCIDialogBase::OpenProject(SCCIResult* result) {
    return m_controller != nullptr && m_controller->OpenProject(this, result);
}

bool CSCCIDialogBase::CloseProject() { return m_controller != nullptr && m_controller->CloseProject(nullptr); }

// The path is emptied first, so after a cancelled or empty choice the caller has false and an
// empty path, never the earlier folder.
bool CSCCIDialogBase::BrowseForFolder(CAXString& path) {
    path.Empty();
    FileChoice choice;
    choice.folder = true;
    std::vector<std::string> chosen;
    if (!ClientServices().files->ChooseToOpen(choice, &chosen) || chosen.empty() || chosen.front().empty())
        return false;
    path = SccAx(chosen.front());
    return true;
}

int CSCCIDialogBase::DoModal() { return ExecDialog(this); }

// F1 is consumed here even when the dialog has an empty help page, as the path prompt and the
// history window do; it then simply does nothing. Other keys must reach QDialog, which turns
// Escape into reject() and Enter into a click on the default button.
void CSCCIDialogBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (m_helpPage != nullptr && *m_helpPage != '\0') ClientServices().help->ShowTopic(m_helpPage);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Takes the same kind numbers as ProviderCaption. The options window belongs to the concrete
// controller class, hence the casts; a controller of neither class leaves the button without
// effect.
void CSCCIDialogBase::OnAdvanced(int32_t kind) {
    if (ProviderType() == kSccWexmoor) {
        if (auto* own = dynamic_cast<CSCCIMasterController_NVSccApi*>(m_controller)) own->GetCommandOptions(this, kind);
    } else if (auto* api = dynamic_cast<CSCCIMasterController_SCCAPI*>(m_controller)) {
        api->ShowAdvancedOptions(this, kind);
    }
}

// The kind is the table's row and must be 0 (get), 1 (check out), 2 (check in) or 3 (undo
// check-out); the column follows from the provider type. An empty cell falls back to the last
// column: kind 1 with ClearCase finds nullptr in column 3 and returns "Check out File(s)" from
// column 4.
std::string CSCCIDialogBase::ProviderCaption(int32_t kind, int32_t type) {
    static const char* const kTable[4][5] = {
        // Perforce, CVS, StarTeam, ClearCase, every other type
        {"Sync File(s) to Head Revision", "Check out File(s)", "Check out File(s)", "Update File(s)", "Get File(s)"},
        {"Open File(s) for Edit", "Check out File(s)", "Check out File(s) with Lock", nullptr, "Check out File(s)"},
        {"Submit File(s)", "Commit File(s)", "Check in File(s)", nullptr, "Check in File(s)"},
        {"Revert File(s)", "Undo Check out", "Unlock File(s)", nullptr, "Undo Check out"}};
    const int column = type == kSccPerforce ? 0 : type == kSccCvs ? 1 : type == kSccStarTeam ? 2 : type == kSccClearCase ? 3 : 4;
    const char* text = kTable[kind][column];
    return text != nullptr ? text : kTable[kind][4];
}

// The button starts hidden. The dialog's DoModal finds it again by this id and shows it when
// m_showAdvanced is set, so the id given here and the one looked up there must stay the same.
QPushButton* CSCCIDialogBase::AddAdvancedButton(int id, int32_t kind) {
    auto* button = Named(new QPushButton(QStringLiteral("Advanced"), this), id);
    button->setVisible(false);
    connect(button, &QPushButton::clicked, this, [this, kind] { OnAdvanced(kind); });
    return button;
}

void CSCCIDialogBase::BrowseInto(QLineEdit* edit) {
    CAXString folder;
    // A cancelled choice leaves the text already in the field.
    if (BrowseForFolder(folder)) edit->setText(FromAnsi(SccText(folder)));
}

// The setting has to be loaded in this base constructor, because the derived constructors already
// ask GetShowDialog(): AddShiftBox for the state of the box, and the detach dialog for its first
// answer. A null or empty value name makes a dialog without a setting, for which SetShowDialog
// does nothing.
CSCCIDialogWithShiftKeySupport::CSCCIDialogWithShiftKeySupport(const char* valueName, int templateId,
                                                               const char* caption, const char* helpPage,
                                                               CSCCIControllerBase* controller, bool showAdvanced,
                                                               QWidget* parent)
    : CSCCIDialogBase(templateId, caption, helpPage, controller, showAdvanced, parent) {
    if (valueName != nullptr && *valueName != '\0') {
        m_setting = std::make_unique<SCCIShiftKeySetting>(valueName);
        m_setting->Load();
    }
}

void CSCCIDialogWithShiftKeySupport::SetShowDialog(bool show) {
    if (m_setting != nullptr) m_setting->Save(show);
}

// The box states the opposite of the setting: it is checked when the dialog is to appear only with
// Shift down, so a stored 1 (show every time) gives an unchecked box.
QCheckBox* CSCCIDialogWithShiftKeySupport::AddShiftBox(int id, const char* text) {
    m_shiftBox = Named(new QCheckBox(QString::fromLatin1(text), this), id);
    m_shiftBox->setChecked(!GetShowDialog());
    return m_shiftBox;
}

// Turns the box back into the setting and writes it at once. Get, check out and undo call this
// from OK only; detach and view also call it from their declining button, so the choice is kept
// there without going on with the command.
void CSCCIDialogWithShiftKeySupport::StoreShiftBox() {
    if (m_shiftBox != nullptr) SetShowDialog(!m_shiftBox->isChecked());
}

// ---------------------------------------------------------------- get

CSCCIGetDialog::CSCCIGetDialog(CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent)
    : CSCCIDialogWithShiftKeySupport(kShowGetValue, 135, "Get File(s)", "SCC_get.html", controller, showAdvanced,
                                     parent) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Path:"), this), 0, 0);
    m_pathEdit = Named(new QLineEdit(this), 1006);
    layout->addWidget(m_pathEdit, 0, 1);
    m_browse = Named(new QPushButton(QStringLiteral("Browse..."), this), 2103);
    layout->addWidget(m_browse, 0, 2);
    m_writable = Named(new QCheckBox(QStringLiteral("Make writable"), this), 1007);
    layout->addWidget(m_writable, 1, 1);
    layout->addWidget(AddShiftBox(1005, "Only show dialog when Shift key is down"), 2, 1);
    auto* advanced = AddAdvancedButton(2210, 0);
    QPushButton* ok = nullptr;
    auto* row = OkCancelRow(this, "OK", "Cancel", &ok);
    // The row begins with a stretch, so index 0 puts the Advanced button at the left edge, apart
    // from OK and Cancel. The check-out, undo and check-in dialogs do the same.
    row->insertWidget(0, advanced);
    layout->addLayout(row, 3, 0, 1, 3);
    connect(m_browse, &QPushButton::clicked, this, [this] { BrowseInto(m_pathEdit); });
    connect(ok, &QPushButton::clicked, this, [this] {
        // Only OK writes the fields; after Cancel they still hold what the caller had set.
        StoreShiftBox();
        m_path = Trimmed(m_pathEdit->text());
        m_makeWritable = m_writable->isChecked();
        accept();
    });
}

// Fits the window to the provider before it is shown. Without a controller this is skipped and the
// controls appear as the constructor made them.
int CSCCIGetDialog::DoModal() {
    if (m_controller != nullptr) {
        const int32_t type = ProviderType();
        // With SourceSafe and Wexmoor the user may choose the target folder. For the other
        // providers the path is shown read-only and Browse is off, and OK hands back the path that
        // was set.
        const bool pathEditable = type == kSccSourceSafe || type == kSccWexmoor;
        m_pathEdit->setReadOnly(!pathEditable);
        m_browse->setEnabled(pathEditable);
        findChild<QPushButton*>(QStringLiteral("2210"))->setVisible(m_showAdvanced);
        m_pathEdit->setText(FromAnsi(SccText(m_path)));
        // For CVS the box is checked and locked, so OK reports m_makeWritable as true whatever the
        // user does.
        if (type == kSccCvs) {
            m_writable->setChecked(true);
            m_writable->setEnabled(false);
        }
        // A hidden box is still read by OK; as nothing checks it, SourceOffSite gets false.
        m_writable->setVisible(type != kSccSourceOffSite);
        setWindowTitle(QString::fromLatin1(ProviderCaption(0, type).c_str()));
    }
    return CSCCIDialogBase::DoModal();
}

// ---------------------------------------------------------------- check out

CSCCICheckoutDialog::CSCCICheckoutDialog(CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent)
    : CSCCIDialogWithShiftKeySupport(kShowCheckoutValue, 137, "Check out File(s)", "SCC_checkout.html", controller,
                                     showAdvanced, parent) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Comment:"), this), 0, 0);
    m_commentEdit = Named(new QPlainTextEdit(this), 1009);
    m_commentEdit->setMaximumHeight(60);
    layout->addWidget(m_commentEdit, 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Path:"), this), 1, 0);
    m_pathEdit = Named(new QLineEdit(this), 1010);
    layout->addWidget(m_pathEdit, 1, 1);
    m_browse = Named(new QPushButton(QStringLiteral("Browse..."), this), 2104);
    layout->addWidget(m_browse, 1, 2);
    layout->addWidget(Named(new QLabel(QStringLiteral("Replace writable:"), this), 2127), 2, 0);
    m_replace = Named(new QComboBox(this), 1011);
    layout->addWidget(m_replace, 2, 1);
    m_timeLabel = Named(new QLabel(QStringLiteral("Set file time:"), this), 2128);
    layout->addWidget(m_timeLabel, 3, 0);
    m_time = Named(new QComboBox(this), 1012);
    layout->addWidget(m_time, 3, 1);
    layout->addWidget(AddShiftBox(1005, "Only show dialog when Shift key is down"), 4, 1);
    QPushButton* ok = nullptr;
    auto* row = OkCancelRow(this, "OK", "Cancel", &ok);
    // Kind 1 is the check-out row of ProviderCaption's table; DoModal uses the same number for the
    // title.
    row->insertWidget(0, AddAdvancedButton(2211, 1));
    layout->addLayout(row, 5, 0, 1, 3);
    connect(m_browse, &QPushButton::clicked, this, [this] { BrowseInto(m_pathEdit); });
    connect(ok, &QPushButton::clicked, this, [this] {
        StoreShiftBox();
        m_comment = SccAx(ToAnsi(m_commentEdit->toPlainText()));
        m_path = Trimmed(m_pathEdit->text());
        // A list with no current entry leaves its option as the caller set it.
        ChosenOption(m_replace, &m_replaceWritableOption);
        ChosenOption(m_time, &m_fileTimeOption);
        accept();
    });
    connect(m_commentEdit, &QPlainTextEdit::textChanged, this, [this] {
        // The comment never grows past the provider's limit.
        const QString text = m_commentEdit->toPlainText();
        // The limit is read at each change, so it may still be set after construction; 0 or less
        // switches the cut off. With a limit of 10, an eleventh character makes setPlainText put
        // back the first 10. That raises textChanged once more, but the second pass finds 10,
        // which is not above the limit, and ends. The cursor must be moved because setPlainText
        // sends it to the start of the text.
        if (m_commentLimit > 0 && text.size() > m_commentLimit) {
            m_commentEdit->setPlainText(text.left(m_commentLimit));
            m_commentEdit->moveCursor(QTextCursor::End);
        }
    });
}

// Call it once per dialog: the drop-down lists are filled here, when the provider is known, and a
// second call would append the same entries again.
int CSCCICheckoutDialog::DoModal() {
    const int32_t type = ProviderType();
    AddOption(m_replace, "Ask", kReplaceAsk);
    // StarTeam gets no "Replace". A preset asking for it falls back to the first entry, "Ask", in
    // SelectOption below, so "Ask" has to stay first.
    if (type != kSccStarTeam) AddOption(m_replace, "Replace", kReplaceReplace);
    AddOption(m_replace, "Skip", kReplaceSkip);
    // These numbers are the values m_fileTimeOption takes, so they must not follow the order or
    // wording of the entries if those change.
    AddOption(m_time, "Current", 0);
    AddOption(m_time, "Check in", 1);
    AddOption(m_time, "Modified", 2);
    SelectOption(m_replace, m_replaceWritableOption);
    SelectOption(m_time, m_fileTimeOption);
    // A limit of 0 or less means that the provider takes no comment here, so the field is locked.
    // The check-in dialogs treat the same value as "no limit given" and use 1024.
    m_commentEdit->setEnabled(m_commentLimit > 0);
    if (m_controller != nullptr) {
        m_pathEdit->setReadOnly(type != kSccSourceSafe);
        m_browse->setEnabled(type == kSccSourceSafe);
        m_pathEdit->setText(FromAnsi(SccText(m_path)));
        // The file time is offered for SourceSafe only. For the others the hidden list keeps its
        // selection, so OK still stores the entry chosen above from the preset.
        m_timeLabel->setVisible(type == kSccSourceSafe);
        m_time->setVisible(type == kSccSourceSafe);
        // SourceOffSite can only replace. The option itself is set along with the list, so the
        // caller reads kReplaceReplace even when the dialog is cancelled.
        if (type == kSccSourceOffSite) {
            m_replaceWritableOption = kReplaceReplace;
            SelectOption(m_replace, kReplaceReplace);
            m_replace->setEnabled(false);
        }
        findChild<QPushButton*>(QStringLiteral("2211"))->setVisible(m_showAdvanced);
    }
    setWindowTitle(QString::fromLatin1(ProviderCaption(1, type).c_str()));
    return CSCCIDialogBase::DoModal();
}

// ---------------------------------------------------------------- undo check-out

CSCCIUnCheckoutDialog::CSCCIUnCheckoutDialog(CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent)
    : CSCCIDialogWithShiftKeySupport(kShowUndoValue, 138, "Undo Check out", "SCC_undo.html", controller,
                                     showAdvanced, parent) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Local file:"), this), 0, 0);
    m_local = Named(new QComboBox(this), 1011);
    layout->addWidget(m_local, 0, 1);
    layout->addWidget(AddShiftBox(1005, "Only show dialog when Shift key is down"), 1, 0, 1, 2);
    QPushButton* ok = nullptr;
    auto* row = OkCancelRow(this, "OK", "Cancel", &ok);
    // Kind 3 is the undo row of ProviderCaption's table, although this is the third dialog in
    // order here.
    row->insertWidget(0, AddAdvancedButton(2212, 3));
    layout->addLayout(row, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] {
        StoreShiftBox();
        ChosenOption(m_local, &m_localFileOption);
        accept();
    });
}

int CSCCIUnCheckoutDialog::DoModal() {
    const int32_t type = ProviderType();
    // What may happen to the local file depends on the provider: ClearCase offers "Replace" alone,
    // Perforce adds "Leave", and the others have all three. "Replace" comes first because it is
    // the fallback: a preset of 2 (Delete) is not in the Perforce list, so SelectOption chooses
    // entry 0. As in the check-out dialog, the entries are added on each call, so run it once.
    AddOption(m_local, "Replace", 0);
    if (type != kSccClearCase) AddOption(m_local, "Leave", 1);
    if (type != kSccPerforce && type != kSccClearCase) AddOption(m_local, "Delete", 2);
    findChild<QPushButton*>(QStringLiteral("2212"))->setVisible(m_showAdvanced);
    SelectOption(m_local, m_localFileOption);
    setWindowTitle(QString::fromLatin1(ProviderCaption(3, type).c_str()));
    return CSCCIDialogBase::DoModal();
}

// ---------------------------------------------------------------- detach

CSCCIDetachDialog::CSCCIDetachDialog(QWidget* parent)
    : CSCCIDialogWithShiftKeySupport(kShowDetachValue, 353, "Detach File(s)", "SCC_detach.html", nullptr, false,
                                     parent),
      m_confirmed(!GetShowDialog()) {
    // m_confirmed starts as true when the stored setting asks for no prompt, so a command that
    // does not run the dialog reads it as a yes. Otherwise it is false until the user presses Yes.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Are you sure you want to detach the selected file(s)?"), this));
    layout->addWidget(AddShiftBox(2154, "Only prompt on detach when Shift key is down"));
    QPushButton* yes = nullptr;
    auto* row = OkCancelRow(this, "Yes", "No", &yes);
    layout->addLayout(row);
    // "No" stores the check box too.
    auto* no = findChild<QPushButton*>(QStringLiteral("2"));
    // Takes away the plain reject() that OkCancelRow connected; if it stayed, the dialog would be
    // rejected twice, the first time before the box is stored and the answer set.
    disconnect(no, nullptr, this, nullptr);
    connect(no, &QPushButton::clicked, this, [this] {
        StoreShiftBox();
        m_confirmed = false;
        reject();
    });
    connect(yes, &QPushButton::clicked, this, [this] {
        StoreShiftBox();
        m_confirmed = true;
        accept();
    });
}

int CSCCIDetachDialog::DoModal() { return CSCCIDialogBase::DoModal(); }

// ---------------------------------------------------------------- view

CSCCIViewDialog::CSCCIViewDialog(bool binary, QWidget* parent)
    : CSCCIDialogWithShiftKeySupport(kShowViewValue, 359, "View File", "SCC_detach.html", nullptr, false, parent),
      m_binary(binary) {
    // A binary file can only go to the registered application, so the stored default is not read
    // for it. For a text file an unreadable key or value leaves m_viewOption at its initial value.
    if (binary) {
        m_viewOption = kViewRegistered;
    } else {
        Key key;
        uint32_t value = 0;
        if (Key::Open(Root::User, kClientKey, &key) == 0 && key.ReadDword(kDefaultViewOptionValue, &value) == 0)
            m_viewOption = static_cast<int32_t>(value);
    }
    auto* layout = new QVBoxLayout(this);
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("2170"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Viewing Options"), group));
    m_viewer = Named(new QRadioButton(QStringLiteral("Ambrix Viewer (text files only)"), group), 1018);
    m_registered = Named(new QRadioButton(QStringLiteral("Registered application"), group), 2169);
    groupLayout->addWidget(m_viewer);
    groupLayout->addWidget(m_registered);
    layout->addWidget(group);
    layout->addWidget(AddShiftBox(2168, "Only prompt on view when Shift key is down"));
    QPushButton* ok = nullptr;
    layout->addLayout(OkCancelRow(this, "OK", "Cancel", &ok));
    auto* cancel = findChild<QPushButton*>(QStringLiteral("2"));
    // Replaces the row's own Cancel handler, as the detach dialog does, so that cancelling can
    // store the box and report kViewNothing.
    disconnect(cancel, nullptr, this, nullptr);
    connect(cancel, &QPushButton::clicked, this, [this] {
        StoreShiftBox();
        m_viewOption = kViewNothing;
        reject();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        StoreShiftBox();
        // The two radio buttons share one parent, so Qt keeps them exclusive, and DoModal has
        // checked one of them before the window opens. The last branch only matters if neither is
        // checked, and keeps the option as it was.
        m_viewOption = m_viewer->isChecked() ? kViewTextViewer : m_registered->isChecked() ? kViewRegistered : m_viewOption;
        Key key;
        // The choice becomes the default for the next text file. If the key cannot be created, it
        // still holds for this run, since m_viewOption is already set.
        if (CreateClientKey(&key) == 0) key.WriteDword(kDefaultViewOptionValue, static_cast<uint32_t>(m_viewOption));
        accept();
    });
}

// For a binary file the built-in viewer is disabled. The registered application is also the choice
// for any stored option other than kViewTextViewer, so an unknown number in the registry still
// leaves one button checked.
int CSCCIViewDialog::DoModal() {
    m_viewer->setEnabled(!m_binary);
    if (m_viewOption == kViewTextViewer && !m_binary)
        m_viewer->setChecked(true);
    else
        m_registered->setChecked(true);
    return CSCCIDialogBase::DoModal();
}

// ---------------------------------------------------------------- local path prompt

CSCCIViewPathPromptDialog::CSCCIViewPathPromptDialog(QWidget* parent)
    : CSCCIDialogBase(361, "Please provide local path", "", nullptr, false, parent) {
    auto* layout = new QGridLayout(this);
    auto* text = new QLabel(QStringLiteral("Unable to determine file's local path. Please provide the path where the "
                                           "file can be found."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text, 0, 0, 1, 2);
    m_pathEdit = Named(new QLineEdit(this), 1629);
    layout->addWidget(m_pathEdit, 1, 0);
    auto* browse = Named(new QPushButton(QStringLiteral("Browse"), this), 2206);
    layout->addWidget(browse, 1, 1);
    layout->addLayout(OkCancelRow(this, "OK", "Cancel", &m_ok), 2, 0, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseInto(m_pathEdit); });
    // OK is available only while the field holds more than blanks, so an accepted dialog returns a
    // path that is not empty. Text put in by Browse passes through the same signal.
    connect(m_pathEdit, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_ok->setEnabled(!t.trimmed().isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_path = Trimmed(m_pathEdit->text());
        accept();
    });
}

int CSCCIViewPathPromptDialog::DoModal() {
    m_pathEdit->setText(FromAnsi(SccText(m_path)));
    // QLineEdit raises textChanged only when the text really changes. Setting an empty path in the
    // empty field raises nothing, so the first state of OK has to be set here.
    m_ok->setEnabled(!m_pathEdit->text().trimmed().isEmpty());
    return CSCCIDialogBase::DoModal();
}

// ---------------------------------------------------------------- check in

namespace {
// Keeps a comment within the limit in the same way as the check-out dialog. The limit is copied
// when this is called, though, so it must be final and above zero by then; both callers put 1024
// in place of a missing one.
void LimitComment(QPlainTextEdit* edit, int32_t limit) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
        const QString text = edit->toPlainText();
        if (text.size() > limit) {
            edit->setPlainText(text.left(limit));
            edit->moveCursor(QTextCursor::End);
        }
    });
}
}  // namespace

// The comment passed in is only a start value: Finish replaces m_comment with what the user leaves
// in the field. The fix button is always made, and DoModal gives it the event's name and enables
// it only when fixAllowed is set.
CSCCICheckinDialog::CSCCICheckinDialog(bool fixAllowed, const CAXString& comment, const CAXString& fixEventName,
                                       CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent)
    : CSCCIDialogBase(342, "Check in File(s)", "SCC_checkin.html", controller, showAdvanced, parent),
      m_fixAllowed(fixAllowed),
      m_comment(comment),
      m_fixEventName(fixEventName) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Comment:"), this), 0, 0);
    m_commentEdit = Named(new QPlainTextEdit(this), 1018);
    layout->addWidget(m_commentEdit, 1, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Path"), this), 2, 0);
    m_pathEdit = Named(new QLineEdit(this), 1006);
    layout->addWidget(m_pathEdit, 2, 1);
    m_browse = Named(new QPushButton(QStringLiteral("Browse..."), this), 1015);
    layout->addWidget(m_browse, 2, 2);
    m_keep = Named(new QCheckBox(QStringLiteral("Keep checked out"), this), 1005);
    m_remove = Named(new QCheckBox(QStringLiteral("Remove local file"), this), 1007);
    m_applyAll = Named(new QCheckBox(QStringLiteral("Apply comment to all files"), this), 1017);
    layout->addWidget(m_keep, 3, 0, 1, 3);
    layout->addWidget(m_remove, 4, 0, 1, 3);
    layout->addWidget(m_applyAll, 5, 0, 1, 3);
    QPushButton* ok = nullptr;
    auto* row = OkCancelRow(this, "Check in", "Cancel", &ok);
    // A doubled ampersand shows as a single "&" on the button; one alone would mark a shortcut
    // key.
    m_fix = Named(new QPushButton(QStringLiteral("Check in &&\nFix"), this), 1019);
    // The row holds the stretch, "Check in" and "Cancel" at this point, so 3 - 1 = 2 places the
    // fix button between the two.
    row->insertWidget(row->count() - 1, m_fix);
    row->insertWidget(0, AddAdvancedButton(2209, 2));
    layout->addLayout(row, 6, 0, 1, 3);
    auto* cancel = findChild<QPushButton*>(QStringLiteral("2"));
    // Replaces the row's reject() so that Cancel also records a result, which DoModal returns
    // instead of Qt's own dialog code.
    disconnect(cancel, nullptr, this, nullptr);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_dialogResult = kSccCheckinCancelled;
        reject();
    });
    connect(ok, &QPushButton::clicked, this, [this] { Finish(kSccCheckin); });
    connect(m_fix, &QPushButton::clicked, this, [this] { Finish(kSccCheckinAndFix); });
    connect(m_browse, &QPushButton::clicked, this, [this] { BrowseInto(m_pathEdit); });
    resize(560, 340);
}

// Both accepting buttons end here and differ only in the result. The path, the comment and the
// three flags are read from the controls nowhere else, so after a cancelled dialog they do not
// show what the user had entered.
void CSCCICheckinDialog::Finish(int dialogResult) {
    m_path = Trimmed(m_pathEdit->text());
    m_comment = SccAx(ToAnsi(m_commentEdit->toPlainText()));
    m_keepCheckedOut = m_keep->isChecked();
    m_removeLocalFile = m_remove->isChecked();
    m_applyCommentToAll = m_applyAll->isChecked();
    m_dialogResult = dialogResult;
    accept();
}

// Returns kSccCheckin, kSccCheckinAndFix or kSccCheckinCancelled, not the codes of QDialog. Run it
// once per dialog, since each call connects another comment limiter.
int CSCCICheckinDialog::DoModal() {
    const int32_t type = ProviderType();
    m_pathEdit->setReadOnly(type != kSccSourceSafe);
    m_browse->setEnabled(type == kSccSourceSafe);
    m_commentEdit->setPlainText(FromAnsi(SccText(m_comment)));
    m_pathEdit->setText(FromAnsi(SccText(m_path)));
    // Only the first 100 bytes of the event's name go on the button, which keeps a long name from
    // stretching the row.
    const std::string name = SccText(m_fixEventName).substr(0, 100);
    m_fix->setText(QStringLiteral("Check in &&\n") + FromAnsi(name));
    m_fix->setEnabled(m_fixAllowed);
    const int32_t limit = m_commentLimit > 0 ? m_commentLimit : 1024;
    LimitComment(m_commentEdit, limit);
    // SourceOffSite and ClearCase do not offer the removal; their hidden box stays unchecked, so
    // Finish reports false.
    m_remove->setVisible(type != kSccSourceOffSite && type != kSccClearCase);
    // With CVS the file stays checked out in any case: the box is checked and locked, and Finish
    // returns true for it.
    if (type == kSccCvs) m_keep->setChecked(true);
    m_keep->setEnabled(type != kSccCvs);
    findChild<QPushButton*>(QStringLiteral("2209"))->setVisible(m_showAdvanced);
    setWindowTitle(QString::fromLatin1(ProviderCaption(2, type).c_str()));
    // Zero marks "no button pressed yet". Escape and the window's close box reach reject() without
    // passing a button handler, so a zero left after the run is turned into kSccCheckinCancelled.
    m_dialogResult = 0;
    CSCCIDialogBase::DoModal();
    if (m_dialogResult == 0) m_dialogResult = kSccCheckinCancelled;
    return m_dialogResult;
}

// Asks for the comment of one file, whose name is shown read-only. It derives from QDialog
// directly and so has neither a controller nor a help page. Cancel leaves m_comment as it was
// passed in.
CSCCICheckinCommentPrompt::CSCCICheckinCommentPrompt(const CAXString& fileName, const CAXString& comment,
                                                     int32_t commentLimit, QWidget* parent)
    : QDialog(parent), m_fileName(fileName), m_comment(comment), m_commentLimit(commentLimit) {
    setObjectName(QStringLiteral("352"));
    setWindowTitle(QStringLiteral("Check in Comment"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("File:"), this), 0, 0);
    auto* name = Named(new QLineEdit(FromAnsi(SccText(fileName)), this), 2130);
    name->setReadOnly(true);
    layout->addWidget(name, 0, 1);
    m_commentEdit = Named(new QPlainTextEdit(this), 1018);
    layout->addWidget(m_commentEdit, 1, 0, 1, 2);
    QPushButton* ok = nullptr;
    layout->addLayout(OkCancelRow(this, "Check in", "Cancel", &ok), 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] {
        m_comment = SccAx(ToAnsi(m_commentEdit->toPlainText()));
        accept();
    });
}

// Translates Qt's result into kIdOk or kIdCancel, the codes the attach dialog returns too.
int CSCCICheckinCommentPrompt::DoModal() {
    m_commentEdit->setPlainText(FromAnsi(SccText(m_comment)));
    LimitComment(m_commentEdit, m_commentLimit > 0 ? m_commentLimit : 1024);
    return ExecDialog(this) == QDialog::Accepted ? kIdOk : kIdCancel;
}

// ---------------------------------------------------------------- tree widget

SccWaitCursor::SccWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
// Qt keeps override cursors on a stack, so these objects may be nested: each one takes off its own
// cursor, and the normal one is back when the outermost is destroyed.
SccWaitCursor::~SccWaitCursor() { QApplication::restoreOverrideCursor(); }

// Both special handles, kSccTreeTop and kSccNoItem, insert at the top level. The new item goes
// after its siblings and belongs to the tree widget, which deletes it.
SccTreeItem SccTreeWidgetControl::InsertItem(const CAXString& text, SccTreeItem parent) {
    auto* item = parent == kSccTreeTop || parent == kSccNoItem ? new QTreeWidgetItem(tree_)
                                                               : new QTreeWidgetItem(Item(parent));
    item->setText(0, FromAnsi(SccText(text)));
    return Handle(item);
}

CAXString SccTreeWidgetControl::GetItemText(SccTreeItem item) const {
    return item == kSccNoItem || item == kSccTreeTop ? CAXString() : SccAx(ToAnsi(Item(item)->text(0)));
}

SccTreeItem SccTreeWidgetControl::GetParentItem(SccTreeItem item) const {
    return item == kSccNoItem || item == kSccTreeTop ? kSccNoItem : Handle(Item(item)->parent());
}

// kSccTreeTop stands for an invisible root: its first child is the first top-level item. A walk
// over the whole tree can therefore start there and go on with GetNextSiblingItem.
SccTreeItem SccTreeWidgetControl::GetChildItem(SccTreeItem item) const {
    if (item == kSccTreeTop) return tree_->topLevelItemCount() > 0 ? Handle(tree_->topLevelItem(0)) : kSccNoItem;
    if (item == kSccNoItem) return kSccNoItem;
    return Item(item)->childCount() > 0 ? Handle(Item(item)->child(0)) : kSccNoItem;
}

// A top-level item has no parent item in Qt, so its index and the number of its siblings must come
// from the tree itself. With 3 siblings, the item at index 2 gives 2 + 1 >= 3 and thus kSccNoItem,
// the end of the walk.
SccTreeItem SccTreeWidgetControl::GetNextSiblingItem(SccTreeItem item) const {
    if (item == kSccNoItem || item == kSccTreeTop) return kSccNoItem;
    QTreeWidgetItem* node = Item(item);
    QTreeWidgetItem* parent = node->parent();
    const int index = parent != nullptr ? parent->indexOfChild(node) : tree_->indexOfTopLevelItem(node);
    const int count = parent != nullptr ? parent->childCount() : tree_->topLevelItemCount();
    if (index < 0 || index + 1 >= count) return kSccNoItem;
    return Handle(parent != nullptr ? parent->child(index + 1) : tree_->topLevelItem(index + 1));
}

// The items are destroyed, so handles obtained before must not be used again.
void SccTreeWidgetControl::DeleteAllItems() { tree_->clear(); }

// Counts the items of all levels, including those under collapsed folders, by walking the whole
// tree.
int32_t SccTreeWidgetControl::GetCount() const {
    int32_t count = 0;
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) ++count;
    return count;
}

// "Selected" here means Qt's current item, the same notion that SelectItem sets and the attach
// dialog listens to.
SccTreeItem SccTreeWidgetControl::GetSelectedItem() const { return Handle(tree_->currentItem()); }

// A special handle clears the current item. In the attach dialog a change of the current item also
// runs OnSelectionChanged, which loads the files of the new folder.
void SccTreeWidgetControl::SelectItem(SccTreeItem item) {
    tree_->setCurrentItem(item == kSccNoItem || item == kSccTreeTop ? nullptr : Item(item));
}

void SccTreeWidgetControl::SetItemText(SccTreeItem item, const CAXString& text) {
    if (item != kSccNoItem && item != kSccTreeTop) Item(item)->setText(0, FromAnsi(SccText(text)));
}

// ---------------------------------------------------------------- attach

class CSCCIAttachDialog::TreeAdapter : public SccTreeWidgetControl {
public:
    using SccTreeWidgetControl::SccTreeWidgetControl;
};

// Lets the controller fill the file list through the SccListBox interface without knowing the Qt
// widget behind it.
class CSCCIAttachDialog::ListAdapter : public SccListBox {
public:
    explicit ListAdapter(QListWidget* list) : list_(list) {}
    void ResetContent() override { list_->clear(); }
    void AddString(const CAXString& text) override { list_->addItem(FromAnsi(SccText(text))); }

private:
    // Not owned: the list is a child of the dialog, so the adapter may be used only while the
    // dialog exists.
    QListWidget* list_;
};

// The caller's files list serves for both input and output: InitDialog copies it into the
// right-hand list, and OK replaces its contents with that list. Cancel leaves it untouched. The
// project itself is opened only in DoModal.
CSCCIAttachDialog::CSCCIAttachDialog(CSCCIControllerBase* controller, CAXStringList* files, QWidget* parent)
    : CSCCIDialogBase(341, "Attach File(s)", "SCC_attach.html", controller, false, parent), m_files(files) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("SCC Projects:"), this), 2150), 0, 0);
    layout->addWidget(Named(new QLabel(QStringLiteral("Files in project:"), this), 2151), 0, 1);
    layout->addWidget(Named(new QLabel(QStringLiteral("Files to attach:"), this), 2152), 0, 3);
    m_tree = Named(new QTreeWidget(this), 2111);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    layout->addWidget(m_tree, 1, 0, 2, 1);
    m_projectFiles = Named(new QListWidget(this), 2113);
    m_projectFiles->setSortingEnabled(true);
    m_projectFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_projectFiles, 1, 1, 2, 1);
    auto* arrows = new QVBoxLayout();
    m_add = Named(new QPushButton(QStringLiteral(">>"), this), 1004);
    m_remove = Named(new QPushButton(QStringLiteral("<<"), this), 1005);
    arrows->addStretch(1);
    arrows->addWidget(m_add);
    arrows->addWidget(m_remove);
    arrows->addStretch(1);
    layout->addLayout(arrows, 1, 2, 2, 1);
    m_toAttach = Named(new QListWidget(this), 1002);
    m_toAttach->setSortingEnabled(true);
    m_toAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_toAttach, 1, 3, 2, 1);
    auto* row = new QHBoxLayout();
    m_refresh = Named(new QPushButton(QStringLiteral("Refresh Project Data"), this), 3);
    row->addWidget(m_refresh);
    row->addStretch(1);
    QPushButton* ok = nullptr;
    auto* buttons = OkCancelRow(this, "OK", "Cancel", &ok);
    row->addLayout(buttons);
    layout->addLayout(row, 3, 0, 1, 4);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(3, 3);
    layout->setRowStretch(1, 1);
    resize(760, 360);
    // The handlers connected below and the calls that fill the tree go through these adapters, so
    // they must exist first.
    m_treeAdapter = std::make_unique<TreeAdapter>(m_tree);
    m_listAdapter = std::make_unique<ListAdapter>(m_projectFiles);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        const int32_t type = ProviderType();
        // SourceSafe and Perforce folders get their children when the user opens them; nothing is
        // loaded at this point for the other providers.
        if ((type == kSccSourceSafe || type == kSccPerforce) && m_controller != nullptr &&
            m_controller->GetTreeController() != nullptr)
            m_controller->GetTreeController()->PopulateLeaves(m_treeAdapter.get(), TreeAdapter::Handle(item), nullptr);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_files != nullptr) {
            // The list is rebuilt whole, so files removed on the right disappear from it too. The
            // widget sorts its items, so the caller gets them in that order and not in the order
            // they were added.
            m_files->DeleteAll();
            for (int i = 0; i < m_toAttach->count(); ++i) m_files->AddText(ToAnsi(m_toAttach->item(i)->text()).c_str());
        }
        accept();
    });
    // The window is complete without a controller, but it has no tree to load; DoModal tells the
    // user and does not open it.
    if (m_controller == nullptr) return;
    // Perforce, ClearCase and PVCS list every archived file of the project:
    // the user is told while that runs.
    const int32_t type = ProviderType();
    // A tree the controller already holds needs no notice, so the message appears only before the
    // first long run.
    const bool notice = !m_controller->IsSourceTreePopulated() &&
                        (type == kSccPerforce || type == kSccClearCase || type == kSccPvcs);
    if (notice) ClientServices().progress->Show(kSccBuildingListNotice);
    SCCIResult result;
    m_controller->PopulateSourceDirectoryTree(false, &result);
    if (notice) ClientServices().progress->Close();
}

// Defined here because the adapter classes are known in full only in this file, and destroying
// them needs their complete types.
CSCCIAttachDialog::~CSCCIAttachDialog() = default;

// Explains why the project could not be opened. Six codes have their own texts here; every other
// code goes to the general message of SCCIResult. The texts hold "%s" marks that are filled from
// left to right: first the project, where the text names one, and then the provider.
void CSCCIAttachDialog::ShowOpenFailure(const CSCCIControllerBase* controller, const SCCIResult& result) {
    const CSccLocalSettings* settings = controller != nullptr ? controller->GetConfigurationController() : nullptr;
    const int32_t code = result.m_code;
    const bool ownText = code == 103 || code == 105 || code == 106 || code == 107 || code == 110 || code == 116;
    if (!ownText) {
        SCCIResult::ShowMessage(result, settings);
        return;
    }
    std::string text;
    const int32_t type = settings != nullptr ? settings->GetProviderType() : kSccNoProvider;
    // These codes concern the project's location, and the causes are tried from the simplest on:
    // no location configured, nothing at that location, then a refused login (110) or bad
    // parameters (103 and 105). The order matters, because a missing file is reported as such even
    // when the code is 110.
    if (code == 103 || code == 105 || code == 110) {
        const std::string location = settings != nullptr ? SccText(settings->GetSccProjectLocation()) : std::string();
        if (location.empty()) {
            text = "Could not open the project in the %s provider because the project database field has not yet "
                   "been configured.  Please go to the Configure SCC Integration dialog to specify the location of "
                   "the project database.";
        } else {
            // settings cannot be null here: without it the location would be empty and the branch
            // above taken.
            const std::string shown = SccText(settings->GetProjectLocationDisplay());
            struct stat info {};
            if (::stat(shown.c_str(), &info) != 0)
                text = "Could not open the %s project in the %s provider because the project database file does not "
                       "exist.  Please go to the Configure SCC Integration dialog to specify the location of the "
                       "project database.";
            else if (code == 110)
                text = "Could not open the %s project in the %s provider with the specified SCC username and "
                       "password.  Please go to the Configure SCC Integration dialog to verify your user options";
            else
                text = "Could not open the %s project in the %s provider because the connection parameters are "
                       "invalid.  Please go to the Configure SCC Integration dialog to specify valid connection "
                       "parameters.";
            // A PVCS database can hold several projects, so the project's path is added: "db" and
            // "proj" are shown as "db\proj".
            const std::string project =
                type == kSccPvcs ? shown + "\\" + SccText(settings->GetProjectDisplayPath()) : shown;
            // Replaces only the first mark. "the %s project in the %s provider" becomes "the db
            // project in the %s provider", and the step at the end fills in the second.
            text.replace(text.find("%s"), 2, project);
        }
    } else if (code == 106) {
        text = "Could not open the project in the %s provider because the login username is incorrect.  Please go "
               "to the Configure SCC Integration dialog to specify the correct username.";
    } else if (code == 107) {
        text = "Could not open the project in the %s provider because the login password is incorrect.  Please go "
               "to the Configure SCC Integration dialog to specify the correct password.";
    } else {
        text = type == kSccSourceSafe || type == kSccPerforce
                   ? SccText(SCCIResult::FormatForProvider(result, settings))
                   : "Unable to read project path list, or provider database does not contain any projects.";
    }
    // The first mark still left is the provider's. A text without marks is shown as it is, and
    // without settings the name is empty.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, settings != nullptr ? SccText(settings->GetProviderName()) : std::string());
    ShowMessage(text, kMbOk);
}

// Returns kIdOk or kIdCancel once the project could be opened, and -1 when it could not, after
// telling the user why.
int CSCCIAttachDialog::DoModal() {
    SCCIResult result;
    if (m_controller == nullptr) {
        ShowMessage(kSccSetupBroken, kMbOk);
        return -1;
    }
    if (OpenProject(&result)) {
        // A project that opens but has no paths leaves nothing to attach from. Setting 116 makes
        // it fail the test below and end in ShowOpenFailure like a failed opening.
        if (m_controller->GetConfigurationController() != nullptr && m_controller->GetProjectPathCount() == 0)
            SCCIResult::SetResult(&result, 116, 0, CAXString(), "");
        if (result.m_code == 0 || result.m_code == 1 || result.m_code == 104) {
            // InitDialog shows its own message when the tree cannot be loaded or is empty, so this
            // returns as cancelled without a second one.
            if (!InitDialog()) return kIdCancel;
            return ExecDialog(this) == QDialog::Accepted ? kIdOk : kIdCancel;
        }
    }
    ShowOpenFailure(m_controller, result);
    return -1;
}

void CSCCIAttachDialog::DisableAll() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_tree, m_projectFiles, m_toAttach, m_add, m_remove, m_refresh})
        w->setEnabled(false);
}

// Loads the tree and the right-hand list just before the window opens; DoModal must have opened
// the project. False means that the window is not to be shown.
bool CSCCIAttachDialog::InitDialog() {
    SCCIResult result;
    if (!m_controller->IsProjectOpen()) {
        DisableAll();
        return false;
    }
    m_controller->PopulateSourceDirectoryTreeForAttach(false, m_treeAdapter.get(), &result);
    if (result.m_code != 0) {
        SCCIResult::ShowMessage(result, m_controller->GetConfigurationController());
        DisableAll();
        return false;
    }
    // A successful call that yields no folders is treated as a failure as well, under the same
    // code 116 that DoModal uses for a project without paths.
    if (m_tree->topLevelItemCount() == 0) {
        SCCIResult::SetResult(&result, 116, 116, CAXString(), "");
        SCCIResult::ShowMessage(result, m_controller->GetConfigurationController());
        DisableAll();
        return false;
    }
    m_toAttach->clear();
    // CAXStringList counts from 1, so the loop includes GetCount() itself.
    if (m_files != nullptr)
        for (int32_t i = 1; i <= m_files->GetCount(); ++i) m_toAttach->addItem(FromAnsi(SccText(*m_files->GetAt(i))));
    if (ProviderType() == kSccSourceSafe) {
        m_refresh->setEnabled(false);
        m_refresh->hide();
    }
    return true;
}

// Builds the folder's path from the texts of the item and its parents and asks the controller for
// the files in it. With "/" as separator, "src" under "home" becomes "home/src", and for RCS or
// CVS "/home/src".
void CSCCIAttachDialog::OnSelectionChanged() {
    QTreeWidgetItem* item = m_tree->currentItem();
    // Clearing the tree leaves no current item. The file list is then not touched here, which is
    // why OnRefresh clears it itself.
    if (item == nullptr || m_controller == nullptr) return;
    const int32_t type = ProviderType();
    // Local-path providers (RCS, CVS) name their folders with this machine's "/".
    const char separator = type == kSccSourceOffSite || type == kSccPerforce || type == kSccPvcs ||
                                   type == kSccWexmoor || type == kSccComponentRcs || type == kSccCvs
                               ? '/'
                               : '\\';
    std::string path = ToAnsi(item->text(0));
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        std::string text = ToAnsi(parent->text(0));
        // A parent that already ends with the separator gets no second one.
        if (text.empty() || text.back() != separator) text += separator;
        path = text + path;
    }
    if (NeedsLeadingSlash(type, path)) path = "/" + path;
    m_controller->PopulateSourceFilesForAttach(m_listAdapter.get(), SccAx(path), nullptr);
}

// Adds the selected files with their full provider paths. For CVS the branch "home/src" becomes
// "home/src/", then "/home/src/", and the file "a.c" is entered as "/home/src/a.c".
void CSCCIAttachDialog::OnAdd() {
    const QList<QListWidgetItem*> chosen = m_projectFiles->selectedItems();
    if (chosen.isEmpty()) return;
    const int32_t type = ProviderType();
    const char separator = type == kSccPerforce || type == kSccPvcs || type == kSccWexmoor ||
                                   type == kSccComponentRcs || type == kSccCvs
                               ? '/'
                               : '\\';
    std::string prefix;
    CSourceTreeControllerBase* trees = m_controller != nullptr ? m_controller->GetTreeController() : nullptr;
    if (m_tree->currentItem() != nullptr && trees != nullptr)
        prefix = SccText(trees->GetCompletePathBranch(m_treeAdapter.get(), TreeAdapter::Handle(m_tree->currentItem())));
    // The local-path providers' folders (their leading "/" may still be to
    // come) end only with "/": a "\" ends a name there.
    const bool localPaths = type == kSccComponentRcs || type == kSccCvs;
    if (prefix.empty() || (localPaths ? prefix.back() != '/' : !SccEndsWithSeparator(prefix))) prefix += separator;
    if (NeedsLeadingSlash(type, prefix)) prefix = "/" + prefix;
    // SourceOffSite entries use "\" throughout, although OnSelectionChanged asks for the same
    // provider's files with "/".
    if (type == kSccSourceOffSite) std::replace(prefix.begin(), prefix.end(), '/', '\\');
    for (QListWidgetItem* item : chosen) {
        const std::string entry = prefix + ToAnsi(item->text());
        // Each entry is compared with the whole right-hand list, including those added in this
        // same pass, so a path that counts as the same is entered once. The file loses its
        // selection either way.
        bool present = false;
        for (int i = 0; i < m_toAttach->count() && !present; ++i)
            present = SccSamePath(ToAnsi(m_toAttach->item(i)->text()), entry);
        if (!present) m_toAttach->addItem(FromAnsi(entry));
        item->setSelected(false);
    }
}

void CSCCIAttachDialog::OnRemove() {
    // Deleting a QListWidgetItem also takes it out of its list. The loop runs over a copy of the
    // selection, so the removals do not disturb it.
    for (QListWidgetItem* item : m_toAttach->selectedItems()) delete item;
}

// Reads the project again while the window is open. The files already chosen on the right stay as
// they are.
void CSCCIAttachDialog::OnRefresh() {
    if (m_controller == nullptr) {
        ShowMessage(kSccSetupBroken, kMbOk);
        return;
    }
    // Kept as a path and not as a handle, because clear() destroys the items and the new tree has
    // others.
    const CAXString selected = GetSelectedTreePath(m_treeAdapter.get());
    m_tree->clear();
    m_controller->PopulateSourceDirectoryTreeForAttach(true, m_treeAdapter.get(), nullptr);
    m_projectFiles->clear();
    m_controller->PopulateSourceDirectoryTree(true, nullptr);
    // Has to come after the file list is cleared: making a folder current runs OnSelectionChanged,
    // which fills that list again.
    SelectTreePath(m_treeAdapter.get(), selected);
    if (m_tree->topLevelItemCount() == 0) {
        ShowMessage("Unable to read project path list, or provider database does not contain any projects.", kMbOk);
        // Nothing is left to choose from, so the window closes as cancelled and the caller's list
        // is not changed.
        reject();
    }
}

// ---------------------------------------------------------------- history

CSCCIHistoryDialog::CSCCIHistoryDialog(const CAXString& fileName, CSCCIControllerBase* controller, QWidget* parent)
    : CSCCIDialogBase(360, "File History: ", "", controller, false, parent), m_fileName(fileName) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Revision list:"), this));
    m_list = Named(new QTreeWidget(this), 2113);
    m_list->setRootIsDecorated(false);
    // One row at a time, because the field below shows the comment of a single revision.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(false);
    layout->addWidget(m_list, 1);
    layout->addWidget(Named(new QLabel(QStringLiteral("Revision comments:"), this), 2205));
    m_comments = Named(new QPlainTextEdit(this), 1629);
    m_comments->setReadOnly(true);
    m_comments->setMaximumHeight(90);
    layout->addWidget(m_comments);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), 2);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelection(); });
    // A double click on a column's border fits that column to its texts. The header's sections are
    // not clickable, so a click on a title does nothing.
    connect(m_list->header(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int c) { FitColumn(c); });
    setSizeGripEnabled(true);
    setMinimumSize(450, 350);
    setMaximumSize(900, 650);
    resize(520, 400);
}

// Only collects the data; the rows are made in Fill. All revisions must be added before DoModal,
// and they appear in the order of these calls, as the list is not sorted.
void CSCCIHistoryDialog::AddRevision(const CAXString& version, const CAXString& user, const CAXString& date,
                                     const CAXString& action, const CAXString& comment) {
    m_revisions.push_back(Revision{SccText(version), SccText(user), SccText(date), SccText(action), SccText(comment)});
}

// Runs once, from DoModal: it appends the file's name to the title and a row for each revision, so
// a second run would double both.
void CSCCIHistoryDialog::Fill() {
    if (m_controller == nullptr) return;
    setWindowTitle(windowTitle() + FromAnsi(SccText(m_fileName)));
    const int32_t type = ProviderType();
    // SourceOffSite and CVS have no action to show, so their list has three columns and the fourth
    // width below goes unused.
    const bool action = type != kSccSourceOffSite && type != kSccCvs;
    QStringList headers{QStringLiteral("Version"), QStringLiteral("User"), QStringLiteral("Date")};
    if (action) headers << QStringLiteral("Action");
    m_list->setHeaderLabels(headers);
    const int widths[4] = {48, 64, 120, 192};
    for (int c = 0; c < headers.size(); ++c) m_list->setColumnWidth(c, widths[c]);
    for (size_t n = 0; n < m_revisions.size(); ++n) {
        const Revision& r = m_revisions[n];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, FromAnsi(r.version));
        item->setText(1, FromAnsi(r.user));
        item->setText(2, FromAnsi(r.date));
        if (action) item->setText(3, FromAnsi(r.action));
        // Ties the row to its place in m_revisions, where OnSelection looks up the comment.
        item->setData(0, Qt::UserRole, static_cast<int>(n));
    }
    // The widths are the least a column gets: a longer text (a branch's
    // revision, a date) widens its column so that it shows whole.
    const int fitted = m_list->columnCount();
    for (int c = 0; c < fitted; ++c) {
        // FitColumn sets the exact width, which may be smaller than the present one. A first
        // column of 48 whose texts need 70 stays at 70; if they need only 30, it goes back to 48.
        const int least = m_list->columnWidth(c);
        FitColumn(c);
        if (m_list->columnWidth(c) < least) m_list->setColumnWidth(c, least);
    }
}

void CSCCIHistoryDialog::OnSelection() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_comments->clear();
        return;
    }
    // The index stored by Fill is checked against the list again, so one outside it shows an empty
    // comment.
    const int n = selected.front()->data(0, Qt::UserRole).toInt();
    m_comments->setPlainText(n >= 0 && static_cast<size_t>(n) < m_revisions.size()
                                 ? FromAnsi(m_revisions[static_cast<size_t>(n)].comment)
                                 : QString());
}

// Takes the widest of the title and all cells plus 12 pixels of margin: a longest text of 58
// pixels gives 70. Used from the header it may also make a column narrower than the least width
// that Fill applies.
void CSCCIHistoryDialog::FitColumn(int column) {
    const QFontMetrics metrics(m_list->font());
    int widest = metrics.horizontalAdvance(m_list->headerItem()->text(column));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->topLevelItem(i)->text(column)));
    m_list->setColumnWidth(column, widest + 12);
}

// The rows are made here and not in the constructor, because the revisions arrive between the two.
int CSCCIHistoryDialog::DoModal() {
    Fill();
    return CSCCIDialogBase::DoModal();
}

// Only the file's name goes into the title, not its path. The caller owns the window, yet owner is
// its Qt parent and deletes its children, so the returned pointer must be released before owner is
// destroyed.
std::unique_ptr<SccHistoryView> CSccWindowFactory::CreateHistoryDialog(QWidget* owner, const CAXString& path,
                                                                       CSCCIControllerBase& controller) {
    return std::make_unique<CSCCIHistoryDialog>(SccAx(SccFileName(SccText(path))), &controller, owner);
}

// Must run before a command asks for a window through the factory. The object is static, so the
// registered pointer stays valid after this returns, and calling again registers the same object.
void InstallSccWindows() {
    static CSccWindowFactory factory;
    SetSccWindows(&factory);
}
