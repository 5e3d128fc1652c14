/*
 * Runs the dialog that takes a source database folder and a subdirectory name, checks both, and
 * hands them to the progress dialog that does the conversion. CConvertingDBDlg holds the widgets,
 * the enabling rules and the wiring, while CConvertingProDBDlg supplies the texts, the file choice
 * and the conversion itself. Run() resets the fields, sets the texts and connects the buttons
 * before showing the dialog; Convert then passes the two entries to ConvertDatabase. The login
 * state decides whether the result may be added to the server.
 */
#include "convert/app/cnv_convert_db_dlg.h"

#include <vector>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "convert/app/cnv_app.h"
#include "convert/app/cnv_progress_dlg.h"
#include "convert/app/cnv_widgets.h"

namespace {

constexpr const char* kConvertDbCaption = "Convert Database";

// A box of the dialog's checks, then the focus to the field concerned.
void CnvConvertRefuse(const char* text, QWidget* field, const char* caption = kConvertDbCaption) {
    // Returning void lets ConvertDatabase write "return CnvConvertRefuse(...)" and so report and
    // leave in one statement.
    ax::client::ShowCaptionedMessage(caption, text, ax::client::kMbOk);
    field->setFocus();
}

// The folder one level below parent, made when missing; false when it cannot be.
bool CnvMakeLevel(const QString& folder) {
    // QDir::mkdir creates one level only, so the parent must already exist. An existing folder
    // counts as success, while a plain file of that name makes both tests fail.
    return QFileInfo(folder).isDir() || QDir().mkdir(folder);
}

}  // namespace

CConvertingDBDlg::CConvertingDBDlg(bool loggedIn, QWidget* parent) : QDialog(parent), isLoggedIn(loggedIn) {
    setObjectName(QStringLiteral("ConvertingDB"));
    setModal(true);
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_textStaticConvertFrom = CnvNamed(new QLabel(this), "m_textStaticConvertFrom");
    m_lineEditConvertFrom = CnvNamed(new QLineEdit(this), "m_lineEditConvertFrom");
    m_pushBrowse = CnvNamed(new QPushButton(QStringLiteral("Browse..."), this), "m_pushBrowse");
    textLabel7 = CnvNamed(new QLabel(QStringLiteral("Select a subdirectory name for the output Ambrix Pro database.  A "
                                                    "subdirectory will be created in the Ambrix Pro server's "
                                                    "directory of databases."),
                                     this),
                          "textLabel7");
    textLabel7->setWordWrap(true);
    textLabel7->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_lineEditConvertTo = CnvNamed(new QLineEdit(this), "m_lineEditConvertTo");
    m_checkAddDbToServer = CnvNamed(
        new QCheckBox(QStringLiteral("Add the converted database to the Ambrix server"), this), "m_checkAddDbToServer");
    m_textDBNameLabel = CnvNamed(new QLabel(QStringLiteral("Database Description:"), this), "m_textDBNameLabel");
    m_textDBNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lineDBName = CnvNamed(new QLineEdit(this), "m_lineDBName");
    m_pushOK = CnvNamed(new QPushButton(QStringLiteral("Convert"), this), "m_pushOK");
    m_pushOK->setDefault(true);
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Close"), this), "m_pushCancel");

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_lineEditConvertFrom, 1);
    sourceRow->addWidget(m_pushBrowse);
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addSpacing(24);
    descriptionRow->addWidget(m_textDBNameLabel);
    descriptionRow->addWidget(m_lineDBName, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pushOK);
    buttonRow->addWidget(m_pushCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textStaticConvertFrom);
    layout->addLayout(sourceRow);
    layout->addWidget(textLabel7);
    layout->addWidget(m_lineEditConvertTo);
    layout->addWidget(m_checkAddDbToServer);
    layout->addLayout(descriptionRow);
    layout->addStretch();
    layout->addLayout(buttonRow);
    setMinimumSize(508, 266);
    // The layout's own size is used when it is larger, so longer texts or fonts are not cut off.
    resize(sizeHint().expandedTo(QSize(508, 266)));
}

int CConvertingDBDlg::Run() {
    // The setup waits until Run() because SetFormatTexts belongs to the derived class and cannot
    // be reached while the base constructor is still running.
    InitDialog();
    return ax::client::ExecDialog(this);
}

void CConvertingDBDlg::InitDialog() {
    ResetFields();
    SetFormatTexts();
    connect(m_pushBrowse, &QPushButton::clicked, this, [this] { slotBrowse(); });
    // clicked fires for the user's clicks but not for setChecked(), so code that changes the box
    // must set the description fields itself, as ResetFields does.
    connect(m_checkAddDbToServer, &QCheckBox::clicked, this, [this] { slotAddDbToServerCheckboxChange(); });
    connect(m_pushOK, &QPushButton::clicked, this, [this] { slotConvert(); });
    // Close accepts the dialog, so its result says nothing about a conversion; hasRunConversion
    // records that.
    connect(m_pushCancel, &QPushButton::clicked, this, &QDialog::accept);
}

void CConvertingDBDlg::ResetFields() {
    m_lineEditConvertFrom->clear();
    m_lineEditConvertTo->clear();
    m_lineDBName->clear();
    m_checkAddDbToServer->setChecked(false);
    m_checkAddDbToServer->setEnabled(isLoggedIn);
    m_textDBNameLabel->setEnabled(false);
    m_lineDBName->setEnabled(false);
}

void CConvertingDBDlg::slotAddDbToServerCheckboxChange() {
    // Without a login the box is forced back to unchecked and locked, whatever state the click
    // gave it.
    if (!isLoggedIn) {
        m_checkAddDbToServer->setChecked(false);
        m_checkAddDbToServer->setEnabled(false);
    }
    const bool describe = isLoggedIn && m_checkAddDbToServer->isChecked();
    m_textDBNameLabel->setEnabled(describe);
    m_lineDBName->setEnabled(describe);
}

void CConvertingDBDlg::slotConvert() {
    ConvertDatabase(m_lineEditConvertFrom->text(), m_lineEditConvertTo->text());
}

// The login state is read once, when the dialog is built.
CConvertingProDBDlg::CConvertingProDBDlg(CAXDbConversionApp& app, QWidget* parent)
    : CConvertingDBDlg(app.isLoggedIn, parent), m_app(app) {}

void CConvertingProDBDlg::SetFormatTexts() {
    setWindowTitle(QStringLiteral("Convert Ambrix Pro Database"));
    m_textStaticConvertFrom->setText(
        QStringLiteral("Select a Ambrix Pro database (directory of .AXT files) to convert:"));
}

void CConvertingProDBDlg::BrowseForSource() {
    ax::client::FileChoice choice;
    choice.title = "Convert Ambrix Pro Database";
    choice.defaultName = m_app.GetCurrentDirectory();
    choice.filters = {{"Ambrix Pro database files (*.AXT)", "*.AXT"}};
    std::vector<std::string> chosen;
    // A cancelled choice leaves the source field as it was.
    if (!ax::client::ClientServices().files->ChooseToOpen(choice, &chosen) || chosen.empty()) return;
    // The user picks one file but the database is its folder: /data/Proj5/a.AXT becomes
    // /data/Proj5/. The slash is added only when missing, because the root folder already ends
    // with one.
    QString folder = QFileInfo(ax::client::FromAnsi(chosen.front())).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    m_lineEditConvertFrom->setText(folder);
}

void CConvertingProDBDlg::ConvertDatabase(const QString& source, const QString& subdirectory) {
    // Blanks around the name and one final period are dropped, so " Proj5. " becomes "Proj5". A
    // lone "." becomes empty and is caught by the check for a missing name.
    QString name = subdirectory.trimmed();
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (source.isEmpty()) return CnvConvertRefuse("Please specify the Ambrix Pro database to be converted.",
                                                  m_lineEditConvertFrom);
    // Trailing slashes are removed just for the folder test, stopping at one character so that "/"
    // survives; the conversion itself receives the source as entered.
    QString sourceFolder = source;
    while (sourceFolder.size() > 1 && sourceFolder.endsWith(QLatin1Char('/'))) sourceFolder.chop(1);
    if (!QFileInfo(sourceFolder).isDir())
        return CnvConvertRefuse(
            "Could not find the Ambrix Pro database to be converted.\nPlease check the pathname and try again.",
            m_lineEditConvertFrom);
    if (name.isEmpty())
        return CnvConvertRefuse("Please specify the subdirectory name for the output Ambrix Pro database.",
                                m_lineEditConvertTo);
    // Refusing both kinds of slash also keeps the name to a single level, so the target lies
    // directly under AXDbs.
    for (const QChar c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            return CnvConvertRefuse(
                "A subdirectory name cannot contain any of the following characters:\n\t\\ / : * ? \" < > "
                "|\n\nPlease reenter the subdirectory without one of these characters.",
                m_lineEditConvertTo);
    // This also stops "..", which the trimming above has turned into ".", from naming a folder
    // other than a new subdirectory.
    if (name.startsWith(QLatin1Char('.')))
        return CnvConvertRefuse(
            "A subdirectory name cannot start with a period.\nPlease reenter the subdirectory name and try again.",
            m_lineEditConvertTo);
    // The levels are appended without a separator, so the current directory has to end with one.
    QString parent = ax::client::FromAnsi(m_app.GetCurrentDirectory());
    // The outer level must come first because each call creates a single folder. The database's
    // own folder is not created here, only named in target.
    for (const char* level : {"AXServDb/", "AXDbs/"}) {
        parent += QLatin1String(level);
        if (!CnvMakeLevel(parent)) {
            ax::client::ShowCaptionedMessage(
                kConvertDbCaption,
                "Unable to create directory for the new Ambrix Pro database.  Directory name is " +
                    ax::client::ToAnsi(parent),
                ax::client::kMbOk);
            m_lineEditConvertTo->setFocus();
            return;
        }
    }
    const QString target = parent + name + QLatin1Char('/');
    const bool add = isLoggedIn && m_checkAddDbToServer->isChecked();
    // The two levels exist by now and remain after this refusal; the next attempt simply finds
    // them.
    if (add && m_lineDBName->text().isEmpty())
        return CnvConvertRefuse("Database Description field cannot be left blank.", m_lineDBName, "Validation");

    CPerformingProConversionDlg progress(this);
    // The progress dialog gets the address of the application's own string, not a copy, so the
    // string must outlive it.
    progress.SetRememberedFolder(&m_app.g_strDirectoryDbFolder);
    // Failure here means that nothing has run, so the entries stay and hasRunConversion is left
    // alone.
    if (!progress.SetConversionParameters(ax::client::ToAnsi(source), ax::client::ToAnsi(target), add,
                                          ax::client::ToAnsi(name), ax::client::ToAnsi(m_lineDBName->text()),
                                          &m_app)) {
        ax::client::ShowCaptionedMessage("Conversion Error", "Conversion failed due to an initialization error",
                                         ax::client::kMbOk | ax::client::kMbIconError);
        return;
    }
    progress.Run();
    // The entries are cleared only after a completed conversion; otherwise they stay for another
    // try. hasRunConversion is set in both cases.
    if (progress.isCompleted) ResetFields();
    hasRunConversion = true;
}
