/*
 * Puts the filter windows into the client and answers the document's request for Advanced Find.
 * Installation registers creators for the list and record windows and a dialogs object that passes
 * the request on to a free function. That function brings an open advanced-find window forward
 * before it asks the window manager for a new one.
 */
#include "client/records/filters/filter_windows.h"

#include "client/records/filters/filter_list_window.h"
#include "client/records/filters/filter_view.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/framework/window_manager.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "model/record_kinds.h"

namespace ax::client {

namespace {

class FilterDialogs : public CForwardingDocumentDialogs {
public:
    bool OpenAdvancedFindWindow(CDBDoc& document, const CDefectFilter* filter) override {
        return OpenAdvancedFind(document, filter);
    }
};

}  // namespace

bool OpenAdvancedFind(CDBDoc& document, const CDefectFilter* filter) {
    // A missing window manager and one of another type both give null here, so the caller gets
    // false and no window.
    auto* manager = dynamic_cast<CAXWindowManager*>(document.GetWindowManager());
    if (manager == nullptr) return false;
    if (CItemDlgBase* open = manager->FindAdvancedFindWindow()) {
        manager->ActivateWindow(open);
        open->BringToTop();
        return true;
    }
    // An existing filter is shown in edit mode (without its lock: the
    // window works on an anonymous copy); without one a new filter.
    return manager->OpenRecordWindow(kRecordKindDefectFilter, filter != nullptr ? 1 : 0, nullptr, 1, false,
                                     const_cast<CDefectFilter*>(filter), kAdvancedFind) == 1;
}

void InstallFilterWindows(WindowInstallation& windows) {
    windows.ListWindow(kRecordKindDefectFilter, [] { return new CFilterListWindow(); });
    // Of the two numbers only extra counts: a value other than kAdvancedFind gives the plain
    // record form.
    windows.RecordWindow(kRecordKindDefectFilter, [](CDBDoc* document, int32_t, int32_t extra) -> CItemDlgBase* {
        return new CFilterViewWindow(document, extra == kAdvancedFind ? kAdvancedFind : kFilterRecord);
    });
    windows.Dialogs(std::make_unique<FilterDialogs>());
}

}  // namespace ax::client
