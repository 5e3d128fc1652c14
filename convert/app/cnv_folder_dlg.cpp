/*
 * Runs the folder prompt as one chain. Run wires the buttons and enters the modal loop, OK passes
 * the field's text to the virtual UseFolder, and both subclasses call PrepareFolder first, leaving
 * the dialog open when it fails. The remembered folder is the caller's own string, so a confirmed
 * folder outlives the dialog. One subclass then runs the directory conversion on top of this
 * dialog and closes it by the outcome; the other only stores the folder and accepts.
 */
#include "convert/app/cnv_folder_dlg.h"

#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "convert/app/cnv_progress_dlg.h"
#include "convert/app/cnv_widgets.h"

namespace {

constexpr const char* kSelectDirCaption = "Select Directory Server Database Directory";
constexpr const char* kNoDirectoryFolderText = "Unable to create directory for the new directory server database";

}  // namespace

// Keeps a reference to remembered, not a copy, so the caller's string must outlive the dialog.
CSelectDSDbDirDlg::CSelectDSDbDirDlg(QString& remembered, QWidget* parent)
    : QDialog(parent), m_remembered(remembered) {
    setObjectName(QStringLiteral("SelectDSDbDir"));
    setWindowTitle(QString::fromLatin1(kSelectDirCaption));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    textLabel1 = CnvNamed(
        new QLabel(QStringLiteral("Please select the directory for the directory server database:"), this),
        "textLabel1");
    m_lineDSDbDir = CnvNamed(new QLineEdit(this), "m_lineDSDbDir");
    m_pushBrowse = CnvNamed(new QPushButton(QStringLiteral("Browse..."), this), "m_pushBrowse");
    m_pushOK = CnvNamed(new QPushButton(QStringLiteral("OK"), this), "m_pushOK");
    m_pushOK->setDefault(true);
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Cancel"), this), "m_pushCancel");
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(m_lineDSDbDir, 1);
    fieldRow->addWidget(m_pushBrowse);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pushOK);
    buttonRow->addStretch();
    buttonRow->addWidget(m_pushCancel);
    buttonRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel1);
    layout->addLayout(fieldRow);
    layout->addLayout(buttonRow);
    // At least 489 by 129: a size hint of 400 by 150 gives 489 by 150.
    resize(sizeHint().expandedTo(QSize(489, 129)));
    m_lineDSDbDir->setText(m_remembered);
}

// Call it once per dialog object: a second InitDialog would connect the buttons again, and one
// click would then run its slot twice.
int CSelectDSDbDirDlg::Run() {
    InitDialog();
    return ax::client::ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

void CSelectDSDbDirDlg::InitDialog() {
    m_lineDSDbDir->setText(m_remembered);
    connect(m_pushBrowse, &QPushButton::clicked, this, [this] { slotBrowse(); });
    connect(m_pushOK, &QPushButton::clicked, this, [this] { slotOK(); });
    connect(m_pushCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSelectDSDbDirDlg::slotBrowse() {
    ax::client::FileChoice choice;
    choice.title = kSelectDirCaption;
    choice.folder = true;
    choice.defaultName = ax::client::ToAnsi(QDir::toNativeSeparators(QDir::currentPath()));
    std::vector<std::string> chosen;
    // The emptiness test guards front() below. Without a choice the field is cleared, so an OK
    // straight after it meets the request for a directory name.
    const bool picked = ax::client::ClientServices().files->ChooseToOpen(choice, &chosen) && !chosen.empty();
    m_lineDSDbDir->setText(picked ? ax::client::FromAnsi(chosen.front()) : QString());
}

void CSelectDSDbDirDlg::slotOK() {
    UseFolder(m_lineDSDbDir->text());
}

bool CSelectDSDbDirDlg::CreateFolderIfMissing(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    // mkdir makes the last level only: for /data/new/ds it fails while /data/new is missing. It
    // also fails when a plain file already has that name.
    if (QDir().mkdir(folder)) return true;
    ax::client::ShowCaptionedMessage(
        kSelectDirCaption,
        std::string(kNoDirectoryFolderText) + ".  Directory name is " + ax::client::ToAnsi(folder),
        ax::client::kMbOk);
    return false;
}

// Changes the caller's string in place, also on failure. Blanks go first, since they would hide a
// trailing period: "  C:\ds.  " becomes "C:\ds". A lone "." ends up empty and is refused as such.
bool CSelectDSDbDirDlg::PrepareFolder(QString& folder) {
    folder = folder.trimmed();
    if (folder.endsWith(QLatin1Char('.'))) folder.chop(1);
    if (folder.isEmpty()) {
        ax::client::ShowCaptionedMessage(
            kSelectDirCaption, "Please specify the directory name for the output directory server database.",
            ax::client::kMbOk);
        m_lineDSDbDir->setFocus();
        return false;
    }
    return CreateFolderIfMissing(folder);
}

void CSelectDSDbDirServerDbDlg::UseFolder(const QString& text) {
    QString folder = text;
    if (!PrepareFolder(folder)) {
        m_lineDSDbDir->setFocus();
        return;
    }
    // Stored before the conversion starts, so the folder stays remembered even when the run fails.
    m_remembered = folder;
    CPerformingDirectoryServerConversionDlg progress(this);
    if (!progress.SetDirectoryDbFolder(ax::client::ToAnsi(folder))) {
        ax::client::ShowCaptionedMessage("Conversion Error", "Conversion failed due to an initialization error",
                                         ax::client::kMbOk | ax::client::kMbIconError);
    } else {
        progress.Run();
        // The flags carry the outcome, since the progress dialog's Close button accepts after a
        // failed run too. A run that ended early leaves isCompleted false.
        m_convertedCleanly = progress.isCompleted && !progress.isErrorReported;
    }
    // A directory database run with an error line ends the tool: the server
    // database is never marked upgraded on a partly built directory database.
    if (m_convertedCleanly)
        accept();
    else
        reject();
}

void CSelectDSDbDirAXDbDlg::UseFolder(const QString& text) {
    QString folder = text;
    if (!PrepareFolder(folder)) {
        // An empty folder has already had its own message, so a non-empty one here means that the
        // directory could not be made.
        if (!folder.isEmpty())
            ax::client::ShowCaptionedMessage(kSelectDirCaption, kNoDirectoryFolderText,
                                             ax::client::kMbOk | ax::client::kMbIconError);
        m_lineDSDbDir->setFocus();
        return;
    }
    m_remembered = folder;
    m_chosenFolder = ax::client::ToAnsi(folder);
    accept();
}
