/*
 * Runs the XML export and import of the directory's records and shows what went wrong. The export
 * dialog asks for a target and hands it to the document's comms object with the password choice.
 * The import dialog needs a file from Browse first; its path in m_path then serves both validating
 * and importing. When either fails, the comms object's last error text goes into the error dialog,
 * which can save it to a text file. Both saving paths share ChooseTarget, so the extension and
 * replace rules are the same.
 */
#include "directory/adminutility/ds_xml_dlgs.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>

#include "client/shell/framework/server_wait.h"
#include "client/shell/services/ansi_text.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_widgets.h"

using namespace ax::client;

namespace {

// An empty name gives the folder with a closing slash, which slotBrowse uses as its starting
// point. The root folder already ends in one and gets no second. If the folder can't be read, "."
// stands in, as in "./Untitled.xml".
std::string CurrentFolderFile(const char* name) {
    char here[4096];
    const std::string folder = ::getcwd(here, sizeof here) != nullptr ? here : ".";
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

bool ReadableFileExists(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// Asks for a file to save to until the user takes one that does not exist
// or agrees to replace it; empty when cancelled. The extension is added
// before the question, so that it is asked of the file that is written.
std::string ChooseTarget(const char* title, const char* filterLabel, const char* pattern, const char* extension,
                         const char* questionCaption, std::string proposed) {
    FileChoice choice;
    choice.title = title;
    choice.filters = {{filterLabel, pattern}, {"All Files (*.*)", "*.*"}};
    for (;;) {
        // After a refused replacement the dialog opens again with the refused path, so the user
        // can alter it instead of starting over.
        choice.defaultName = proposed;
        std::string path;
        size_t filter = 0;
        if (!ClientServices().files->ChooseToSaveFiltered(choice, &path, &filter) || path.empty()) return {};
        // Filter 0 is the specific type; under "All Files" the name stays as the user typed it.
        path = WithExtension(path, extension, filter == 0);
        if (!ReadableFileExists(path) ||
            ShowBox(questionCaption, path + " already exists. Do you want to replace it?", kMbYesNo | kMbIconWarning) ==
                kIdYes)
            return path;
        proposed = path;
    }
}


}  // namespace

// With the filter chosen, "out" becomes "out.xml", "OUT.XML" stays because case is ignored, and
// "out.txt" becomes "out.txt.xml".
std::string WithExtension(const std::string& path, const std::string& extension, bool filterChosen) {
    if (!filterChosen) return path;
    // The length test must come first: for a path shorter than the extension the unsigned
    // subtraction would wrap and substr would throw.
    const bool has = path.size() >= extension.size() &&
                     CompareTextNoCase(path.substr(path.size() - extension.size()).c_str(), extension.c_str()) == 0;
    return has ? path : path + extension;
}

// ---------------------------------------------------------------- export

CDSXMLExportDlg::CDSXMLExportDlg(CDSAdminDoc* doc, QWidget* parent) : CDSDialog(doc, parent, "XML Export") {
    SetHelpPage("export.html");
    auto* group = Named(new QGroupBox(QStringLiteral("Export Options:"), this), "m_groupOptions");
    m_checkEncrpyPasswd = Named(new QCheckBox(QStringLiteral("Encrypt &Passwords"), group), "m_checkEncrpyPasswd");
    m_checkEncrpyPasswd->setChecked(true);
    auto* inside = new QVBoxLayout(group);
    inside->addWidget(m_checkEncrpyPasswd);
    m_buttonExport = MakeButton(this, "m_buttonExport", "&Export");
    m_buttonExport->setDefault(true);
    m_buttonCancel = MakeButton(this, "m_buttonCancel", "&Cancel");
    connect(m_buttonExport, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = ButtonRow({m_buttonExport, m_buttonCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // An administrator of users only exports with encrypted passwords.
    if (m_doc->GetComms().CanOnlyManageUsers()) {
        // accept() reads the tick whether or not the box is enabled, so the locked setting is what
        // reaches ExportRecords.
        m_checkEncrpyPasswd->setChecked(true);
        m_checkEncrpyPasswd->setEnabled(false);
    }
}

// The dialog closes whatever happens: after a cancelled file choice, after a successful export,
// and after a failed one once its error has been shown.
void CDSXMLExportDlg::accept() {
    const std::string path = ChooseTarget("Choose a filename to export as", "XML Files (*.xml)", "*.xml", ".xml",
                                          "XML Export", CurrentFolderFile("Untitled.xml"));
    if (!path.empty()) {
        CDSAdminComms& comms = m_doc->GetComms();
        if (!comms.ExportRecords(m_checkEncrpyPasswd->isChecked(), path))
            ShowError("XML Export error", comms.GetLastErrorText());
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- import

CDSXMLImportDlg::CDSXMLImportDlg(CDSAdminDoc* doc, QWidget* parent) : CDSDialog(doc, parent, "XML Import") {
    SetHelpPage("import.html");
    auto* group = Named(new QGroupBox(QStringLiteral("Import File:"), this), "m_groupImportFile");
    m_labelFile = Named(new QLabel(QStringLiteral("Click Browse to select a file to import"), group), "m_labelFile");
    m_buttonBrowse = MakeButton(group, "m_buttonBrowse", "&Browse...");
    auto* fileRow = new QHBoxLayout(group);
    fileRow->addWidget(m_labelFile, 1);
    fileRow->addWidget(m_buttonBrowse);
    m_buttonValidate = MakeButton(this, "m_buttonValidate", "&Validate XML File");
    m_buttonImport = MakeButton(this, "m_buttonImport", "&Import");
    m_buttonCancel = MakeButton(this, "m_buttonCancel", "&Cancel");
    connect(m_buttonImport, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_buttonValidate);
    buttons->addStretch();
    buttons->addWidget(m_buttonImport);
    buttons->addWidget(m_buttonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(460, sizeHint().height());

    // Both actions read m_path, which is empty until slotBrowse has stored a choice.
    m_buttonValidate->setEnabled(false);
    m_buttonImport->setEnabled(false);
    m_progress = new QProgressDialog(this);
    m_progress->setObjectName(QStringLiteral("XML Import Progress"));
    m_progress->setWindowTitle(QStringLiteral("XML Import"));
    m_progress->setWindowModality(Qt::WindowModal);
    // Qt would otherwise reset and hide the window whenever the value reaches the maximum. An
    // import may report more than one count, so the window stays until accept() hides it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    // Qt's progress dialog starts a timer that shows it by itself; reset() stops that timer, so
    // the window does not appear before an import begins.
    m_progress->reset();
    m_progress->hide();
    connect(m_buttonBrowse, &QPushButton::clicked, this, [this] { slotBrowse(); });
    connect(m_buttonValidate, &QPushButton::clicked, this, [this] { slotValidate(); });
}

CDSXMLImportDlg::~CDSXMLImportDlg() {
    // The window is also a child of this dialog. Deleting it here takes it off the parent's list,
    // so the base class does not delete it again.
    delete m_progress;
}

void CDSXMLImportDlg::slotBrowse() {
    FileChoice choice;
    choice.title = "Choose a file to open";
    choice.defaultName = CurrentFolderFile("");
    choice.filters = {{"XML Files (*.xml)", "*.xml"}, {"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    // A cancelled choice leaves an earlier path, its label and the enabled buttons as they were.
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty() || paths.front().empty()) return;
    m_path = paths.front();
    m_labelFile->setText(QText(m_path));
    m_buttonValidate->setEnabled(true);
    m_buttonImport->setEnabled(true);
}

void CDSXMLImportDlg::slotValidate() {
    CDSAdminComms& comms = m_doc->GetComms();
    // True asks for validation only, where accept() passes false to import. The empty callback
    // means no progress is shown, and the dialog stays open so that the import can follow.
    if (comms.ImportXMLFile(true, m_path, {})) {
        ShowBox("XML Import Validation", "     The XML file is valid.        ", kMbOk | kMbIconInformation);
        return;
    }
    CDSXMLImportErrorDlg errors(m_doc, comms.GetLastErrorText(), this);
    errors.Run();
}

// Called with each progress text during the import. "12 of 40" sets the bar to 12 out of 40; the
// middle word is read but not checked. Other text, such as "12 of" or a count with a total of 0,
// becomes the label, and an empty text changes neither.
void CDSXMLImportDlg::ImportProgress(const std::string& text) {
    int done = 0, total = 0;
    char word[64];
    // The width 63 leaves room for the terminating null in the 64-byte buffer.
    if (std::sscanf(text.c_str(), "%d %63s %d", &done, word, &total) == 3 && total != 0) {
        // The maximum goes first because a progress bar ignores a value outside its range: 250 of
        // 400 would be lost while the maximum is still 100.
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    } else if (!text.empty()) {
        m_progress->setLabelText(QText(text));
    }
    // The progress window paints and takes its input; nothing else of the
    // program runs inside the wait (server_wait.h).
    ServerWait(m_progress).TakeInput();
}

void CDSXMLImportDlg::accept() {
    // A starting range only; the first count reported replaces the 100 with its own total.
    m_progress->setMaximum(100);
    m_progress->setValue(0);
    m_progress->show();
    CDSAdminComms& comms = m_doc->GetComms();
    const bool imported =
        comms.ImportXMLFile(false, m_path, [this](const std::string& text) { ImportProgress(text); });
    // Fills the bar whether or not the import succeeded; the result is reported separately below.
    m_progress->setValue(m_progress->maximum());
    // Has to happen before the error window opens, since automatic closing is off and the progress
    // window would stay up beside it.
    m_progress->hide();
    if (!imported) {
        CDSXMLImportErrorDlg errors(m_doc, comms.GetLastErrorText(), this);
        errors.Run();
    }
    // Closes after a failure too, once the error window has been dismissed; another try starts
    // from a new dialog.
    QDialog::accept();
}

// ---------------------------------------------------------------- warnings and errors

CDSXMLImportErrorDlg::CDSXMLImportErrorDlg(CDSAdminDoc* doc, const std::string& text, QWidget* parent)
    : CDSDialog(doc, parent, "XML Import Warnings and Errors") {
    m_textErrors = Named(new QPlainTextEdit(this), "m_textErrors");
    m_textErrors->setPlainText(QText(text));
    MakeReadOnlyDisplay(m_textErrors, palette().color(QPalette::Window), false);
    m_buttonSaveAs = MakeButton(this, "m_buttonSaveAs", "&Save As...");
    m_buttonClose = MakeButton(this, "m_buttonClose", "&Close");
    // Save As is this dialog's accept(), while Close leaves without writing anything.
    connect(m_buttonSaveAs, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = ButtonRow({m_buttonSaveAs, m_buttonClose});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textErrors, 1);
    layout->addLayout(buttons);
    resize(560, 360);
}

void CDSXMLImportErrorDlg::accept() {
    const std::string path =
        ChooseTarget("Choose a file to save as", "Text Files (*.txt)", "*.txt", ".txt", "XML Import Warnings and Errors",
                     CurrentFolderFile("XMLImportErrorMessages.txt"));
    // Cancelling the file choice keeps the window open, so the messages can still be read or
    // saved.
    if (path.empty()) return;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Writes the text as the edit holds it, converted back from Qt's Unicode to the program's
    // 8-bit text.
    if (file) file << ToAnsi(m_textErrors->toPlainText());
    QDialog::accept();
}
