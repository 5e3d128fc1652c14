// The "Stylesheets" page (template 285) of the client's Local Options sheet:
// for each kind of report the list windows print, the default XSLT style
// sheet of this computer, either one of the project's style sheets or a
// local ".xslt" file chosen with "Browse...", or none ("<choose at run
// time>"). The page edits copies of the nine style sheets of the local
// options (CLocalOptions, general_prefs.h) and hands them back on
// SaveToOptions; the sheet that holds it keeps and stores the options.
// User-interface thread only.
#pragma once

#include <cstdint>

#include <QWidget>

#include "model/style_sheet.h"

class CDBDoc;
class CLocalOptions;
class QComboBox;
class QListWidget;

namespace ax::client {

class CReportFontPrefsPage : public QWidget {
public:
    static constexpr int kTemplate = 285;
    static constexpr int kReportTypes = 2113;
    static constexpr int kStyleSheet = 1023;
    static constexpr int kBrowse = 1008;
    // The report type of the list reports; the others are detail report
    // types named by the record type they show.
    static constexpr int32_t kListReportType = 11;

    explicit CReportFontPrefsPage(QWidget* parent = nullptr);

    // The options the page edits (not owned) and the sheet's document, whose
    // lookup offers the project's style sheets.
    void SetOptions(CLocalOptions* options) { options_ = options; }
    void SetDocument(CDBDoc* document) { document_ = document; }
    // The page's nine style sheets from the options, and back; nothing
    // without options.
    void LoadFromOptions();
    void SaveToOptions() const;
    // With a document that has a lookup: fills the report types, selects
    // the first and shows its default.
    void OnInitDialog();

    // The page's default of a report type (the list type or a detail record type).
    const CStyleSheet& DefaultOf(int32_t reportType) const { return sheets_[PositionOf(reportType)]; }
    // The place of a report type among the options' nine style sheets.
    static int PositionOf(int32_t reportType);

private:
    void OnTypeChange();
    void OnSheetChange(int index);
    void OnEditUpdate();
    void OnBrowse();
    void ShowDefault();
    int32_t SelectedType() const;
    CStyleSheet& Selected() { return sheets_[PositionOf(SelectedType())]; }

    CLocalOptions* options_ = nullptr;
    CDBDoc* document_ = nullptr;
    CStyleSheet sheets_[9];
    QListWidget* types_ = nullptr;
    QComboBox* sheetCombo_ = nullptr;
};

}  // namespace ax::client
