// Two small dialogs of the report side of the client.
//
// "Create Release Notes" (CCreateReleaseNotesDlg, template 194) asks for the
// versions and options of a release notes run; the command "Create Release
// &Notes..." (CreateReleaseNotes) has the server collect the notes of the
// workflow events that go into release notes and either saves them as a text
// file the user names or shows them in a text preview. The dialog's values
// live for the whole client process (ReleaseNotesSettings()), so a second
// run starts from those of the first; they are never stored.
//
// "Report Stylesheet Error" (CReportMissingStylesheetDlg, template 384) asks
// for another style sheet when a report's own is missing, no longer offered
// or of the wrong kind: one of the project's sheets of the report's kind, or
// an ".xslt" file chosen with "Browse...". "Continue" needs a chosen sheet.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/help_dialog.h"
#include "model/style_sheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ax::client {

class WindowInstallation;

// The release notes options of this client process; at start every value is
// empty or off except the text that begins each note, "- ".
CDBDoc::ReleaseNoteSettings& ReleaseNotesSettings();

class CCreateReleaseNotesDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 194;
    static constexpr int kFromVersion = 1109;
    static constexpr int kThroughVersion = 1110;
    static constexpr int kFilter = 1113;
    static constexpr int kProductLabel = 2220;
    static constexpr int kProduct = 1114;
    static constexpr int kSelectedOnly = 1115;
    static constexpr int kNewestFirst = 1116;
    static constexpr int kBlankLine = 1111;
    static constexpr int kPrefix = 1112;
    // The result of "Preview".
    static constexpr int kPreview = 3;
    // The longest version or prefix text kept.
    static constexpr int kTextLimit = 32;

    CCreateReleaseNotesDlg(CDBDoc* document, CDBDoc::ReleaseNoteSettings* settings, QWidget* parent = nullptr);

    // 1 "Create and Save", 3 "Preview" (both with the controls' values in the
    // settings), 2 Cancel (the settings unchanged).
    int DoModal() { return RunModal(); }

private:
    void Initialize();
    void Exchange();

    CDBDoc* document_;
    CDBDoc::ReleaseNoteSettings* settings_;
    QLineEdit* from_ = nullptr;
    QLineEdit* through_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLabel* productLabel_ = nullptr;
    QComboBox* product_ = nullptr;
    QCheckBox* selectedOnly_ = nullptr;
    QCheckBox* newestFirst_ = nullptr;
    QCheckBox* blankLine_ = nullptr;
};

// The command "Create Release &Notes...": the dialog over the process's
// settings, then the notes saved where the user says ("Save release notes
// as:") or shown in a text preview. The generated file never stays behind.
void CreateReleaseNotes(CDBDoc* document);

class CReportMissingStylesheetDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 384;
    static constexpr int kProblem = 2362;
    static constexpr int kStyleSheet = 2347;
    static constexpr int kBrowse = 1004;

    explicit CReportMissingStylesheetDlg(QWidget* parent = nullptr);

    // Set by the caller before DoModal. reportKind: 1 detail, 2 distribution,
    // 3 list, 4 trend; recordType: the detail report's record type (-1 any).
    void SetProblemText(const std::string& text) { problem_ = text; }
    void SetDocument(CDBDoc* document) { document_ = document; }
    void SetReportKind(int16_t kind) { reportKind_ = kind; }
    void SetRecordType(int32_t type) { recordType_ = type; }

    // Shows the dialog until the user cancels (2) or continues with a chosen
    // sheet (1); "Continue" without one shows it again.
    int DoModal();
    const CStyleSheet& Chosen() const { return chosen_; }

private:
    void Fill();
    void OnSelChange();
    void OnEditUpdate();
    void OnBrowse();
    const CStyleSheetList* SheetsOfKind() const;

    CDBDoc* document_ = nullptr;
    std::string problem_;
    int16_t reportKind_ = 0;
    int32_t recordType_ = -1;
    CStyleSheet chosen_;
    bool browsed_ = false;
    QLabel* problemLabel_ = nullptr;
    QComboBox* sheets_ = nullptr;
};

// Installs the missing-style-sheet dialog among the document's dialogs and
// the release notes command.
void InstallReleaseNotesDialogs(WindowInstallation& windows);

}  // namespace ax::client
