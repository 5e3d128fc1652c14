/*
 * Plugs the report windows into the client's window installation as factories, so a window is
 * built when its factory is called, not here.
 */
#include "client/reports/report_windows.h"

#include "client/reports/report_list_window.h"
#include "client/reports/report_output.h"
#include "client/reports/release_notes_dialogs.h"
#include "client/reports/report_view.h"
#include "client/shell/framework/window_installation.h"
#include "model/record_kinds.h"

namespace ax::client {

void InstallReportWindows(WindowInstallation& windows) {
    windows.ListWindow(kRecordKindReport, [] { return new CReportListWindow(); });
    windows.RecordWindow(kRecordKindReport, [](CDBDoc* document, int32_t mode, int32_t extra) -> CItemDlgBase* {
        // extra reaches the window only in modes 0 and 3; mode 1 with extra 7 passes 0.
        return new CReportViewWindow(document, mode == 0 || mode == 3 ? extra : 0);
    });
    windows.ReportWindow([](CDBDoc* document, CAXReportData* data) -> TWindow* {
        return OpenReportOutput(document, data);
    });
    InstallItemReportOutput(windows);
    InstallReleaseNotesDialogs(windows);
}

}  // namespace ax::client
