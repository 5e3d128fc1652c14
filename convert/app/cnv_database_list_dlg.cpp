/*
 * Shows the server's listed project databases whose version is not 6.0 and starts conversions,
 * either of the selected ones in one batch or of a single database through its own dialog. Run
 * fills the list and connects the controls before it enters the modal loop. A row holds only text:
 * the record ID leads back to the table when a conversion starts, and the version decides whether
 * a directory folder is required. Selection changes and refills both end in UpdateControls, which
 * sets what can be clicked. After a batch the list is read again, so databases that now report 6.0
 * drop out.
 */
#include "convert/app/cnv_database_list_dlg.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "convert/app/cnv_app.h"
#include "convert/app/cnv_convert_db_dlg.h"
#include "convert/app/cnv_progress_dlg.h"
#include "convert/app/cnv_widgets.h"

namespace {

constexpr const char* kListCaption = "Ambrix Pro Database Conversion Utility";

void ShowCritical(const char* caption, const std::string& text) {
    ax::client::ShowCaptionedMessage(caption, text, ax::client::kMbOk | ax::client::kMbIconError);
}

// A text of printf's format, cut to limit characters.
template <class... Args>
std::string Formatted(size_t limit, const char* format, Args... args) {
    // The extra byte holds the terminating null, so a limit of 100 gives a buffer of 101 and up to
    // 100 characters of text; snprintf cuts the rest. The arguments go to a C format unchecked, so
    // a std::string has to be passed as c_str().
    std::vector<char> text(limit + 1);
    std::snprintf(text.data(), text.size(), format, args...);
    return text.data();
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // A path that does not exist or cannot be examined counts as no folder, and a symbolic link
    // counts as what it points to.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Builds and lays out the widgets only. The rows, the login state and the connections come in
// InitDialog. The dialog keeps a reference to the application object, which must outlive it.
CMainDatabaseListDlg::CMainDatabaseListDlg(CAXDbConversionApp& app, QWidget* parent)
    : QDialog(parent), m_app(app) {
    setObjectName(QStringLiteral("MainDatabaseList"));
    setWindowTitle(QString::fromLatin1(kListCaption));
    setModal(true);
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(300, 400);

    groupBox2 = CnvNamed(new QGroupBox(this), "groupBox2");
    m_textConvertFromServerDbLbl = CnvNamed(new QLabel(groupBox2), "m_textConvertFromServerDbLbl");
    m_textConvertFromServerDbLbl->setWordWrap(true);
    m_listDatabaseList = CnvNamed(new QTreeWidget(groupBox2), "m_listDatabaseList");
    m_listDatabaseList->setRootIsDecorated(false);
    m_listDatabaseList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listDatabaseList->setAllColumnsShowFocus(true);
    // The columns appear when InitDialog sets the three header labels, which raises the column
    // count to match.
    m_listDatabaseList->setColumnCount(0);
    m_textDirectoryServerDb = CnvNamed(
        new QLabel(QStringLiteral("Select the directory server database to copy the users to:"), groupBox2),
        "m_textDirectoryServerDb");
    m_lineDirectoryServerDb = CnvNamed(new QLineEdit(groupBox2), "m_lineDirectoryServerDb");
    m_pushBrowse = CnvNamed(new QPushButton(QStringLiteral("Browse..."), groupBox2), "m_pushBrowse");
    m_pushConvertFromServerDb = CnvNamed(new QPushButton(QStringLiteral("Upgrade Database(s)"), groupBox2),
                                         "m_pushConvertFromServerDb");
    groupBox1 = CnvNamed(new QGroupBox(this), "groupBox1");
    m_textConvertOtherDbLbl = CnvNamed(new QLabel(groupBox1), "m_textConvertOtherDbLbl");
    m_textConvertOtherDbLbl->setWordWrap(true);
    m_pushConvertAXPro =
        CnvNamed(new QPushButton(QStringLiteral("Upgrade AX Pro Database"), groupBox1), "m_pushConvertAXPro");
    m_pushConvertAXPro->setMinimumSize(154, 25);
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Close"), this), "m_pushCancel");

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_lineDirectoryServerDb, 1);
    folderRow->addWidget(m_pushBrowse);
    auto* upper = new QVBoxLayout(groupBox2);
    upper->addWidget(m_textConvertFromServerDbLbl);
    // The stretch factor gives the list the spare height when the window grows.
    upper->addWidget(m_listDatabaseList, 1);
    upper->addWidget(m_textDirectoryServerDb);
    upper->addLayout(folderRow);
    upper->addWidget(m_pushConvertFromServerDb, 0, Qt::AlignHCenter);
    auto* lower = new QVBoxLayout(groupBox1);
    lower->addWidget(m_textConvertOtherDbLbl);
    lower->addWidget(m_pushConvertAXPro, 0, Qt::AlignHCenter);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(m_pushCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox2, 1);
    layout->addWidget(groupBox1);
    layout->addLayout(closeRow);
    setTabOrder(m_listDatabaseList, m_lineDirectoryServerDb);
    setTabOrder(m_lineDirectoryServerDb, m_pushBrowse);
    setTabOrder(m_pushBrowse, m_pushConvertFromServerDb);
    setTabOrder(m_pushConvertFromServerDb, m_pushConvertAXPro);
    setTabOrder(m_pushConvertAXPro, m_pushCancel);
    resize(sizeHint().expandedTo(QSize(484, 487)));
}

// Meant for one call per object, because InitDialog connects the signals each time and a second
// call would make every click run its slot twice.
int CMainDatabaseListDlg::Run() {
    InitDialog();
    return ax::client::ExecDialog(this);
}

void CMainDatabaseListDlg::InitDialog() {
    const bool loggedIn = m_app.isLoggedIn;
    m_listDatabaseList->setEnabled(loggedIn);
    m_textConvertFromServerDbLbl->setEnabled(loggedIn);
    // Stays off until UpdateControls finds a selected row; without a login it is never turned on.
    m_pushConvertFromServerDb->setEnabled(false);
    m_textConvertFromServerDbLbl->setText(QStringLiteral(
        "The following databases need to be converted to the current format. Select the databases "
        "you want to convert then click Upgrade Database(s)."));
    m_textConvertOtherDbLbl->setText(QStringLiteral(
        "To upgrade an unused older version of Ambrix Pro, click Upgrade AX Pro Database. To upgrade "
        "a Ambrix Workgroup or Ambrix Pro 1.x database, contact Norvane support for assistance."));
    m_listDatabaseList->setHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Version"), QStringLiteral("DB Directory")});
    m_listDatabaseList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (loggedIn) {
        // The list has to be filled first, because that sets hasPre6Databases, which decides
        // whether the folder controls are shown at all.
        PopulateListbox();
        for (QWidget* widget : std::initializer_list<QWidget*>{m_textDirectoryServerDb,
                                                               m_lineDirectoryServerDb, m_pushBrowse}) {
            widget->setVisible(hasPre6Databases);
            widget->setEnabled(false);
        }
        // Offers the folder remembered by the application, so that it need not be chosen again.
        if (hasPre6Databases) m_lineDirectoryServerDb->setText(m_app.g_strDirectoryDbFolder);
        UpdateControls();
    } else {
        m_textDirectoryServerDb->hide();
        m_lineDirectoryServerDb->hide();
        m_pushBrowse->hide();
    }
    // The connections follow the first fill, which has already called UpdateControls itself.
    connect(m_listDatabaseList, &QTreeWidget::itemSelectionChanged, this,
            [this] { slotItemchangedDatabaseList(); });
    connect(m_pushConvertFromServerDb, &QPushButton::clicked, this, [this] { slotConvertSelectedAXProDB(); });
    connect(m_pushConvertAXPro, &QPushButton::clicked, this, [this] { slotConvertAXProDB(); });
    connect(m_pushCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pushBrowse, &QPushButton::clicked, this, [this] { slotBrowse(); });
}

// Rebuilds the list from the server's table. Clearing it also drops the selection, so the call to
// UpdateControls at the end turns the convert button off again.
void CMainDatabaseListDlg::PopulateListbox() {
    m_listDatabaseList->clear();
    if (!m_app.isLoggedIn) return;
    try {
        CCbDbTblAXDatabase& table = m_app.m_databases;
        for (bool more = FirstLiveRowOf(table, nullptr); more; more = NextLiveRowOf(table)) {
            CAXDbProject project;
            // An unreadable record is passed over; continue still advances the table through the
            // loop's own step.
            if (!table.ReadDbProject(&project)) continue;
            const std::string dbPath = project.m_folder.GetCString();
            std::string version;
            // The version is compared only after it was read successfully. A row without a path,
            // one whose version cannot be read and one already at 6.0 are all left out without a
            // message.
            if (dbPath.empty() || !GetDatabaseVersionText(m_app.GetDatabaseFullPath(dbPath), &version) ||
                version == "6.0")
                continue;
            if (IsPre6Version(version)) hasPre6Databases = true;
            // Constructing the item with the tree as its parent appends it and hands over
            // ownership, so nothing here deletes it.
            auto* item = new QTreeWidgetItem(m_listDatabaseList);
            // The ID is written unsigned so that slotConvertSelectedAXProDB can read it back with
            // toUInt. An ID of -1 would appear as 4294967295 and turn back into -1 in the cast
            // there.
            item->setText(0, QString::number(static_cast<uint32_t>(project.m_recordId)));
            item->setText(1, QString::fromLatin1(version.c_str()));
            item->setText(2, ax::client::FromAnsi(dbPath));
            // Lets the window repaint between rows, since each one needs a version lookup.
            QApplication::processEvents();
        }
        UpdateControls();
    } catch (...) {
        ShowCritical("Error", "PopulateListbox failed due to an unknown error");
    }
}

// Derives the enabled states from the rows alone. The convert button follows the selection, while
// the folder controls follow the whole list: one pre-6.0 row enables them even when it is not
// selected. Without a login both flags stay false and everything here is disabled.
void CMainDatabaseListDlg::UpdateControls() {
    bool selected = false;
    bool pre6 = false;
    if (m_app.isLoggedIn) {
        for (int i = 0; i < m_listDatabaseList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_listDatabaseList->topLevelItem(i);
            selected = selected || item->isSelected();
            pre6 = pre6 || IsPre6Version(item->text(1).toStdString());
        }
    }
    m_pushConvertFromServerDb->setEnabled(selected);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_textDirectoryServerDb, m_lineDirectoryServerDb, m_pushBrowse})
        widget->setEnabled(pre6);
}

// Puts the chosen folder into the field. When the chooser is cancelled or returns nothing, the
// field is emptied.
void CMainDatabaseListDlg::slotBrowse() {
    ax::client::FileChoice choice;
    choice.title = "Select the directory server database";
    choice.folder = true;
    choice.defaultName = m_app.GetCurrentDirectory();
    std::vector<std::string> chosen;
    const bool picked = ax::client::ClientServices().files->ChooseToOpen(choice, &chosen) && !chosen.empty();
    m_lineDirectoryServerDb->setText(picked ? ax::client::FromAnsi(chosen.front()) : QString());
}

// Turns the selected rows into a list of folders and hands it to one progress dialog. A row that
// cannot be used is reported and skipped, and the remaining rows still go ahead.
void CMainDatabaseListDlg::slotConvertSelectedAXProDB() {
    if (!m_app.isLoggedIn) {
        m_pushConvertFromServerDb->setEnabled(false);
        m_textConvertFromServerDbLbl->setEnabled(false);
        return;
    }
    try {
        std::vector<std::string> folders;
        bool needsDirectory = false;
        for (int i = 0; i < m_listDatabaseList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_listDatabaseList->topLevelItem(i);
            if (!item->isSelected()) continue;
            if (IsPre6Version(item->text(1).toStdString())) needsDirectory = true;
            // toUInt gives 0 for text that is no number, so such a row is skipped together with an
            // ID of 0.
            const uint32_t id = item->text(0).toUInt();
            if (id == 0) continue;
            CCbDbTblAXDatabase& table = m_app.m_databases;
            CAXDbProject project;
            // The record is looked up again because the row's text dates from the last fill and
            // the record may be gone since. The seek must come first, as ReadDbProject reads the
            // record it has moved to.
            if (!SeekLiveRecordId(table, static_cast<int32_t>(id)) || !table.ReadDbProject(&project)) {
                ShowCritical(
                    "Conversion Error",
                    Formatted(100,
                              "Unable to find database information needed to perform the conversion for "
                              "database id %d.",
                              static_cast<int>(id)));
                continue;
            }
            if (project.m_folder.IsEmpty()) {
                ShowCritical(
                    "Conversion Error",
                    Formatted(100,
                              "Conversion failed because the database directory is blank for database id %d.",
                              static_cast<int>(id)));
                continue;
            }
            const std::string folder = m_app.GetDatabaseFullPath(project.m_folder.GetCString());
            if (IsFolder(folder)) {
                // Drops the last character without looking at it, which relies on
                // GetDatabaseFullPath ending its result with a separator: "/data/Four/" becomes
                // "/data/Four". A path of a single character is kept, so the root does not turn
                // into an empty string.
                folders.push_back(folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder);
            } else {
                ShowCritical(
                    "Conversion Error",
                    Formatted(folder.size() + 200,
                              "Could not find the Ambrix Pro database to be converted.\nPlease check the "
                              "pathname and try again.\nDatabase id: %d\nPath: %s",
                              static_cast<int>(id), folder.c_str()));
            }
        }
        const std::string directory = ax::client::ToAnsi(m_lineDirectoryServerDb->text().trimmed());
        // Checked before the progress dialog exists, so a missing folder converts nothing. The
        // return skips the refill, which leaves the selection in place for another try.
        if (m_lineDirectoryServerDb->isEnabled() && needsDirectory && directory.empty()) {
            ShowCritical(kListCaption,
                         "The directory server directory is a required field for pre-version 6.0 "
                         "databases.");
            m_lineDirectoryServerDb->setFocus();
            return;
        }
        // Declared after the folder list whose address it receives, so it is destroyed before that
        // list. The remembered folder is also passed by address and belongs to the application
        // object.
        CPerformingProMultipleConversionDlg progress(this);
        progress.SetRememberedFolder(&m_app.g_strDirectoryDbFolder);
        if (!progress.SetDatabaseList(&folders, directory)) {
            ShowCritical("Conversion Error", "Conversion failed due to an initialization error");
        } else {
            progress.Run();
        }
        // Runs after a failed start as well as after a finished batch, so the list shows the
        // versions now found in the folders.
        PopulateListbox();
    } catch (...) {
        ShowCritical("Conversion Error", "Conversion failed due to an unknown error");
    }
}

// Works without a login too; the refill then just leaves the list empty.
void CMainDatabaseListDlg::slotConvertAXProDB() {
    CConvertingProDBDlg dialog(m_app, this);
    dialog.Run();
    // Closing the dialog without a conversion leaves the list and its selection untouched.
    if (dialog.hasRunConversion) PopulateListbox();
}
