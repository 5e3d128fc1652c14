#include "client/records/people/people_windows.h"

#include "client/records/people/people_list_window.h"
#include "client/records/people/person_view.h"
#include "client/records/people/user_group_windows.h"
#include "client/shell/framework/window_installation.h"
#include "model/record_kinds.h"

namespace ax::client {

void InstallPeopleWindows(WindowInstallation& windows) {
    windows.ListWindow(kRecordKindCustomer, [] { return new CCustomerListWindow(); });
    windows.ListWindow(kRecordKindUser, [] { return new CUserListWindow(); });
    for (int32_t kind : {kRecordKindCustomer, kRecordKindUser})
        windows.RecordWindow(kind, [kind](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
            return new CPersonViewWindow(document, kind);
        });
    windows.ListWindow(kRecordKindUserGroup, [] { return new CUserGroupListWindow(); });
    windows.RecordWindow(kRecordKindUserGroup, [](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
        return new CUserGroupViewWindow(document);
    });
}

}  // namespace ax::client
