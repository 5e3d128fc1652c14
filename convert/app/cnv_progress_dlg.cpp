/*
 * Runs a conversion on the GUI thread inside a modal dialog that shows its status and notes. Run
 * resets the result flags, sets a short timer and enters the modal loop; the timer's slot then
 * calls the subclass's DoConversion. The project converters get the dialog itself as their partner
 * for log lines, progress texts and questions to the user. An error line sets isErrorReported for
 * the rest of the run, which changes the wording of the final texts, while isCompleted is set at
 * the very end of the two single-database runs.
 */
#include "convert/app/cnv_progress_dlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "client/shell/framework/read_only_display.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "convert/app/cnv_app.h"
#include "convert/app/cnv_conflict_dlgs.h"
#include "convert/app/cnv_folder_dlg.h"
#include "convert/app/cnv_server_upgrade.h"
#include "convert/app/cnv_widgets.h"
#include "convert/converter.h"

namespace {

void ShowProgressBox(const char* caption, const std::string& text, bool critical) {
    ax::client::ShowCaptionedMessage(caption, text,
                                     ax::client::kMbOk | (critical ? ax::client::kMbIconError : 0u));
}

}  // namespace

CPerformingConversionDlg::CPerformingConversionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PerformingConversion"));
    setWindowTitle(QStringLiteral("Converting Ambrix Database"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_textLabel3 = CnvNamed(new QLabel(QStringLiteral("Status:"), this), "m_textLabel3");
    m_textStatus = CnvNamed(new QLabel(this), "m_textStatus");
    m_textLabel5 = CnvNamed(new QLabel(QStringLiteral("Conversion Notes:"), this), "m_textLabel5");
    m_textEditMessages = CnvNamed(new QPlainTextEdit(this), "m_textEditMessages");
    // The user can still select and copy the notes but not change them.
    m_textEditMessages->setReadOnly(true);
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Close"), this), "m_pushCancel");
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_textLabel3);
    statusRow->addWidget(m_textStatus, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(m_pushCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(statusRow);
    layout->addWidget(m_textLabel5);
    layout->addWidget(m_textEditMessages, 1);
    layout->addLayout(closeRow);
    resize(sizeHint().expandedTo(QSize(640, 355)));
}

// Call it once per object: InitDialog would connect Close again, and the notes of the first run
// would still be there.
int CPerformingConversionDlg::Run() {
    // Lives until the modal loop returns, so it spans the whole conversion that slotTimer starts
    // inside that loop.
    CRunningConversion running(this);
    isErrorReported = false;
    isCompleted = false;
    InitDialog();
    // The timer fires only once the modal loop runs. The 100 ms give the dialog time to appear
    // before the conversion occupies the GUI thread.
    QTimer::singleShot(100, this, [this] { slotTimer(); });
    return ax::client::ExecDialog(this);
}

void CPerformingConversionDlg::InitDialog() {
    MakeReadOnlyDisplay(m_textEditMessages, palette().color(QPalette::Window), false);
    // Close accepts whatever happened, so callers must judge the run by isCompleted and
    // isErrorReported, not by Run's result.
    connect(m_pushCancel, &QPushButton::clicked, this, &QDialog::accept);
}

void CPerformingConversionDlg::slotTimer() {
    // SetProgressText handles pending events in the middle of a conversion; a disabled Close
    // button cannot take a click and end the dialog then.
    m_pushCancel->setEnabled(false);
    SetStatusText("Starting conversion process");
    try {
        DoConversion();
    } catch (...) {
        // Passing true marks the run as one with errors. isCompleted is still false here, because
        // the subclasses that set it do so as their last step.
        AppendNotes("Unknown error occurred in conversion process.", true);
        SetStatusText("Conversion failed");
        ShowProgressBox("Conversion Error", "Conversion failed due to an unknown error", true);
    }
    // Reached after an exception too, since the handler above does not rethrow; otherwise the
    // button would stay disabled.
    m_pushCancel->setEnabled(true);
}

void CPerformingConversionDlg::SetStatusText(const std::string& text) {
    m_textStatus->setText(ax::client::FromAnsi(text));
}

// The error flag is sticky: a later note without an error does not clear it. The text is joined on
// as given, with no line break added: "a" and then "b" show as "ab".
void CPerformingConversionDlg::AppendNotes(const std::string& text, bool error) {
    isErrorReported = isErrorReported || error;
    m_notes += text;
    m_textEditMessages->setPlainText(ax::client::FromAnsi(m_notes));
    // setPlainText puts the view back at the top, so it is scrolled down again to the newest note.
    m_textEditMessages->verticalScrollBar()->setValue(m_textEditMessages->verticalScrollBar()->maximum());
}

// Takes the converter's log function instead of calling AppendNotes, with a severity that
// AddLogLine does not count as an error.
void CPerformingConversionDlg::AddNote(const std::string& text) {
    AddConversionLogMessage(kConvNote, text.c_str(), 0, nullptr, nullptr);
}

// Receives one log line; the severe and error severities mark the run as one with errors, even
// when the line itself is null and adds no text. Exceptions stop here, so a failed update of the
// display cannot unwind into the code that is logging.
void CPerformingConversionDlg::AddLogLine(int32_t severity, const char* line, int32_t, const char*,
                                          const char*) {
    try {
        AppendNotes(line != nullptr ? line : "", severity == kConvSevere || severity == kConvError);
    } catch (...) {}
}

void CPerformingConversionDlg::SetProgressText(const char* text) {
    SetStatusText(text != nullptr ? text : "");
    // The conversion holds the GUI thread, so without this the new status would not be painted
    // until the conversion gave control back.
    ProcessPendingEvents();
}

void CPerformingConversionDlg::ProcessPendingEvents() {
    QApplication::processEvents();
}

int32_t CPerformingConversionDlg::ResolveUserConflicts(CNVUserConflictManager& manager, CNVUserList& output) {
    CUserConflictResolutionDlg dialog(manager, output, this);
    return dialog.Run();
}

// Writes action and applyToAll only when the dialog was accepted; on 0 the caller's values are
// unchanged.
int32_t CPerformingConversionDlg::SelectMergeAction(int32_t& action, uint8_t& applyToAll) {
    CSelectMergeActionDlg dialog(this);
    if (dialog.Run() != 1) return 0;
    action = dialog.m_mergeAction;
    applyToAll = dialog.m_applyToAll;
    return 1;
}

// The remembered folder wins over the proposed one, which is used only when nothing but blanks is
// remembered: with D:\ds remembered and C:\new proposed, the field starts with D:\ds.
// m_rememberedFolder must point to a string before a run that may ask. chosen is written only on
// true.
bool CPerformingConversionDlg::SelectDirectoryDatabaseFolder(const std::string& proposed, std::string& chosen) {
    if (m_rememberedFolder->trimmed().isEmpty()) *m_rememberedFolder = ax::client::FromAnsi(proposed);
    CSelectDSDbDirAXDbDlg dialog(*m_rememberedFolder, this);
    if (dialog.Run() != 1) return false;
    chosen = dialog.m_chosenFolder;
    return true;
}

void CPerformingConversionDlg::ShowMessage(const char* caption, const char* text) {
    ax::client::ShowCaptionedMessage(caption != nullptr ? caption : "", text != nullptr ? text : "",
                                     ax::client::kMbOk);
}

// Depends on the error flag at the moment of the call, so ask for it after the converter has
// returned.
std::string CPerformingConversionDlg::CompletedStatus() const {
    return std::string("Conversion process completed") + (isErrorReported ? "" : " successfully");
}

// Leaves isCompleted false, by which a caller can tell this end from a finished run.
void CPerformingConversionDlg::ReportFailedRun() {
    AddNote("Conversion failed");
    SetStatusText("Conversion failed");
    ShowProgressBox("Conversion Error", "Conversion process failed.  See the Conversion Notes for more information.",
                    true);
}

// textCursor returns a copy, so clearing the selection takes effect only when the cursor is set
// back.
void CPerformingConversionDlg::ClearNotesSelection() {
    QTextCursor cursor = m_textEditMessages->textCursor();
    cursor.clearSelection();
    m_textEditMessages->setTextCursor(cursor);
}

std::string CPerformingConversionDlg::CompletionText(const std::string& status) const {
    return status + (isErrorReported
                         ? ".  Please review the Conversion Notes for a list of\nerrors that occurred "
                           "during the conversion."
                         : ".  Please review the Conversion Notes.");
}

// ---------------------------------------------------------------- several databases

bool CPerformingProMultipleConversionDlg::SetDatabaseList(const std::vector<std::string>* folders,
                                                          const std::string& directoryFolder) {
    // Stored before the check, so it is kept even when the list is refused.
    m_directoryFolder = directoryFolder;
    if (folders == nullptr) return false;
    // Only the pointer is kept: the caller's vector must stay alive and unchanged until the run is
    // over.
    m_folders = folders;
    return true;
}

// Converts the folders one after another with the same converter. A failed one is noted and the
// loop goes on: if the second of three fails, the first and third are still converted, and the run
// ends with the error box.
void CPerformingProMultipleConversionDlg::DoConversion() {
    CProDbConverter converter;
    bool failed = false;
    for (const std::string& folder : *m_folders) {
        if (folder.empty()) {
            AddNote("Unknown error occurred in conversion process. for database:");
            AddNote("");
            AddNote("");
            failed = true;
            continue;
        }
        CAXString backup;
        // Goes in with the directory folder known so far and is read back after the call, so a
        // folder settled during one database is passed on to the next.
        CAXString directory(m_directoryFolder.c_str());
        // Source and target are the same folder, so the database is converted in place. When
        // backup comes back filled, its folder is put in the notes.
        const bool converted =
            converter.PerformConversion(folder.c_str(), folder.c_str(), true, backup, directory, this);
        m_directoryFolder = directory.GetCString();
        if (converted) {
            AddNote(std::string("Conversion process completed") + (isErrorReported ? "" : " successfully") +
                    " for database:");
            AddNote(folder);
            AddNote("");
            if (!backup.IsEmpty()) {
                AddNote("The original database files (in pre-conversion format) were backed up into the "
                        "following "
                        "directory:");
                AddNote(backup.GetCString());
                AddNote("");
            }
            AddNote("");
        } else {
            AddNote("Conversion failed for database:");
            AddNote(folder);
            AddNote("");
            failed = true;
        }
    }
    // failed means that at least one database was not converted. Error lines from databases that
    // were converted only change the wording of the completion text.
    if (!failed) {
        const std::string status = CompletedStatus();
        SetStatusText(status);
        ShowProgressBox("Conversion Completed", CompletionText(status), false);
    } else {
        SetStatusText("Conversion completed, some databases failed to be be converted");
        ShowProgressBox(
            "Conversion Error",
            "Conversion process completed, but some databases failed to be be converted.  See Conversion "
            "Notes for more information.",
            true);
    }
    ClearNotesSelection();
}

// ---------------------------------------------------------------- one database

bool CPerformingProConversionDlg::SetConversionParameters(const std::string& source, const std::string& target,
                                                          bool addToServer, const std::string& subdirectory,
                                                          const std::string& description, CAXDbConversionApp* app) {
    // Checked before anything is stored, so a refused call leaves the earlier values alone. The
    // application is required only for adding to the server, where AddDatabaseToServer uses it
    // without a test of its own.
    if (source.empty() || target.empty() || (addToServer && app == nullptr)) return false;
    m_source = source;
    m_target = target;
    m_addToServer = addToServer;
    m_subdirectory = subdirectory;
    m_description = description;
    m_app = app;
    return true;
}

void CPerformingProConversionDlg::DoConversion() {
    CProDbConverter converter;
    CAXString backup;
    CAXString directory;
    if (!converter.PerformConversion(m_source.c_str(), m_target.c_str(), false, backup, directory, this)) {
        ReportFailedRun();
        return;
    }
    // Taken before the server step, so a failed add does not alter this wording; it appears as the
    // warning appended to the message.
    const std::string status = CompletedStatus();
    AddNote(std::string("Conversion") + (isErrorReported ? "" : " successfully") + " completed\r\n");
    SetStatusText(status);
    std::string message = CompletionText(status);
    if (m_addToServer) {
        // A failed add does not undo the conversion: the run still counts as completed.
        if (!AddDatabaseToServer())
            message += "\n\nWarning: The converted database could not be added to the server database.";
    } else {
        message +=
            "\n\nIn order to add this converted database to the Ambrix Pro server, please use\nthe \"Add "
            "Database\" feature of the Ambrix Pro Server Admin Utility.";
    }
    ShowProgressBox("Conversion Completed", message, false);
    ClearNotesSelection();
    isCompleted = true;
}

// Adds a row for the converted database to the server's list and returns true only when the commit
// succeeded. Every check comes before the transaction, so a taken description leaves nothing to
// roll back.
bool CPerformingProConversionDlg::AddDatabaseToServer() {
    CCbDbTblAXDatabase& table = m_app->m_databases;
    CCbDbConnection& connection = m_app->m_connection;
    // Declared outside the try block so that the handler knows whether there is a transaction to
    // roll back.
    bool started = false;
    try {
        // The list order follows the largest one ever given, deleted rows included.
        int32_t largest = 1;
        DATA4* data = table.GetDataHandle();
        // Without a tag the records come in their physical order, independent of any index.
        d4tagSelect(data, nullptr);
        CAXString description(m_description.c_str());
        // Both sides are trimmed before they are compared, so padding blanks do not make two
        // descriptions differ. Upper and lower case do count.
        description.Trim();
        // A result other than 0 also ends the loop. An empty table leaves largest at 1, so its
        // first row gets list order 2.
        for (int at = d4top(data); at == 0 && !d4eof(data); at = d4skip(data, 1)) {
            largest = std::max<int32_t>(largest, static_cast<int32_t>(table.m_listOrder.GetLong()));
            CAXString taken;
            table.m_dbDesc.GetString(taken);
            taken.Trim();
            // A deleted row still counts for the list order, but its description is free again:
            // with orders 4 and a deleted 9, the new row gets 10.
            if (!d4deleted(data) && std::strcmp(taken.GetCString(), description.GetCString()) == 0) {
                AddConversionLogMessage(
                    kConvError,
                    ("Unable to add to server database: the description \"" + std::string(description.GetCString()) +
                     "\" is taken by another database. Add it with the Ambrix Pro Server Admin Utility's "
                     "\"Add Database\" under a description of its own.")
                        .c_str(),
                    0, nullptr, nullptr);
                return false;
            }
        }
        CAXDbProject project;
        project.m_recordId = -1;
        project.m_description = m_description.c_str();
        const QString trimmed = QString::fromStdString(m_subdirectory).trimmed();
        project.m_folder = trimmed.toStdString().c_str();
        project.m_listOrder = static_cast<int16_t>(largest + 1);
        if (!connection.StartTransaction()) {
            AddConversionLogMessage(kConvError,
                                    "Unable to add to server database because of an error starting a transaction.",
                                    0, nullptr, nullptr);
            return false;
        }
        started = true;
        int32_t id = -1;
        if (!table.WriteRecordToDatabase(&project, &id, 0)) {
            // Read before the rollback, so that the reason is the one of the failed write.
            const char* reason = table.GetErrorText();
            AddConversionLogMessage(kConvError,
                                    (std::string("Unable to add to server database due to an error - ") +
                                     (reason != nullptr ? reason : ""))
                                        .c_str(),
                                    0, nullptr, nullptr);
            connection.RollbackTransaction();
            return false;
        }
        return connection.CommitTransaction();
    } catch (...) {
        if (started) connection.RollbackTransaction();
        AddConversionLogMessage(kConvError, "Unable to add to server database because of an unexpected error.", 0,
                                nullptr, nullptr);
        return false;
    }
}

// ---------------------------------------------------------------- the directory database

bool CPerformingDirectoryServerConversionDlg::SetDirectoryDbFolder(const std::string& folder) {
    // An empty folder is the only one refused; the caller then reports an initialization error and
    // does not start the run.
    if (folder.empty()) return false;
    m_target = folder;
    return true;
}

// This converter takes only the target folder, without the dialog as an argument, unlike the
// project converters.
void CPerformingDirectoryServerConversionDlg::DoConversion() {
    CDirectoryServerConverter converter;
    if (!converter.PerformConversion(m_target)) {
        ReportFailedRun();
        return;
    }
    const std::string status = CompletedStatus();
    AddNote(std::string("Conversion") + (isErrorReported ? "" : " successfully") + " completed\r\n");
    SetStatusText(status);
    ShowProgressBox("Conversion Completed", CompletionText(status), false);
    ClearNotesSelection();
    // The folder dialog accepts only when this is set and no error line was logged, so it must
    // stay behind the failure return.
    isCompleted = true;
}
