// The progress dialogs of the conversion tool: a conversion runs inside one
// modal dialog that starts the work a moment after it is shown, shows a
// one-line status and a growing "Conversion Notes" text while the work runs
// on the GUI thread, and ends with one completion or failure message; the
// user then reads the notes and closes the dialog. The dialog is the
// running conversion host while it runs, so every log line and status text
// of the conversion code lands in it. Three kinds: one older database into a
// new folder (optionally added to the server's list), the selected databases
// of the server's list in place, and the user directory database of the
// server database upgrade. The GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "convert/conversion_log.h"

class CAXDbConversionApp;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CPerformingConversionDlg : public QDialog, public CConversionHost {
public:
    explicit CPerformingConversionDlg(QWidget* parent);
    // Registers the dialog as the running host, clears the flags, starts the
    // job 100 ms after the dialog shows and runs the modal loop; its result.
    int Run();

    void slotTimer();
    void SetStatusText(const std::string& text);
    // Adds the text to the notes as it is (no line end added).
    void AppendNotes(const std::string& text, bool error);
    // One plain notes line (no prefix, never an error).
    void AddNote(const std::string& text);
    // Every notes text appended so far.
    const std::string& Notes() const { return m_notes; }
    // The tool's remembered directory database folder, which the folder
    // question starts from and a confirmed folder replaces.
    void SetRememberedFolder(QString* folder) { m_rememberedFolder = folder; }

    // --- the conversion host
    void AddLogLine(int32_t severity, const char* line, int32_t number, const char* database,
                    const char* user) override;
    void SetProgressText(const char* text) override;
    void ProcessPendingEvents() override;
    int32_t ResolveUserConflicts(CNVUserConflictManager& manager, CNVUserList& output) override;
    int32_t SelectMergeAction(int32_t& action, uint8_t& applyToAll) override;
    bool SelectDirectoryDatabaseFolder(const std::string& proposed, std::string& chosen) override;
    void ShowMessage(const char* caption, const char* text) override;

    bool isCompleted = false;
    bool isErrorReported = false;

    QLabel* m_textLabel3;
    QLabel* m_textStatus;
    QLabel* m_textLabel5;
    QPlainTextEdit* m_textEditMessages;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();
    virtual void DoConversion() = 0;
    // The closing sentence of a completion message.
    std::string CompletionText(const std::string& status) const;
    // The notes line, status and box of a finished single run (also the
    // directory database's); the box text goes on with extra.
    std::string CompletedStatus() const;
    void ReportFailedRun();
    void ClearNotesSelection();

private:
    std::string m_notes;
    QString m_ownRememberedFolder;
    QString* m_rememberedFolder = &m_ownRememberedFolder;
};

// One database of an older format converted into a new folder below the
// server's folder of project databases, and added to the server database's
// list when asked.
class CPerformingProConversionDlg : public CPerformingConversionDlg {
public:
    using CPerformingConversionDlg::CPerformingConversionDlg;
    // app: holds the server database open (for the list's row). False when
    // a path is empty or the row is asked for without a server database.
    bool SetConversionParameters(const std::string& source, const std::string& target, bool addToServer,
                                 const std::string& subdirectory, const std::string& description,
                                 CAXDbConversionApp* app);
    // Appends the converted database to the server's list; false (in the notes) when it could not.
    bool AddDatabaseToServer();

protected:
    void DoConversion() override;

private:
    std::string m_source, m_target, m_subdirectory, m_description;
    bool m_addToServer = false;
    CAXDbConversionApp* m_app = nullptr;
};

// The user directory database created in (or opened from) a folder for the
// upgrade of the server database.
class CPerformingDirectoryServerConversionDlg : public CPerformingConversionDlg {
public:
    using CPerformingConversionDlg::CPerformingConversionDlg;
    // False for an empty folder.
    bool SetDirectoryDbFolder(const std::string& folder);

protected:
    void DoConversion() override;

private:
    std::string m_target;
};

// The selected databases of the server's list, converted in place one after
// the other by one converter; a failure of one never stops the run.
class CPerformingProMultipleConversionDlg : public CPerformingConversionDlg {
public:
    using CPerformingConversionDlg::CPerformingConversionDlg;
    // The database folders and the directory database's folder (the
    // conversions of the run share it). False when the list is missing.
    bool SetDatabaseList(const std::vector<std::string>* folders, const std::string& directoryFolder);
    // The directory database's folder after the run (a folder chosen during it included).
    const std::string& DirectoryFolder() const { return m_directoryFolder; }

protected:
    void DoConversion() override;

private:
    const std::vector<std::string>* m_folders = nullptr;
    std::string m_directoryFolder;
};
