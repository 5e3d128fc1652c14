#include "client/records/defects/defect_list_window.h"
#include "client/shell/framework/window_manager.h"
#include "model/record_kinds.h"

namespace ax::client {

void RegisterDefectWindows() {
    CAXWindowManager::RegisterListWindowClass(kRecordKindDefect, [] { return new CDefectListWindow(); });
}

}  // namespace ax::client
