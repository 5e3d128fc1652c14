/*
 * Registers with a WindowInstallation how the client creates the list and record windows of five
 * record kinds, one dialog object and one command action. Each window entry is a lambda that
 * creates a new window when it is called; the record windows get the document passed to that call.
 * Customers and users share one record window class, told apart by the kind it is built with. The
 * promote dialog and the User Options sheet run modally on the stack, so their calls return once
 * the user has closed them.
 */
#include "client/records/people/people_windows.h"

#include "client/records/people/global_user_dialogs.h"
#include "client/records/people/people_list_window.h"
#include "client/records/people/person_view.h"
#include "client/records/people/system_windows.h"
#include "client/records/people/task_windows.h"
#include "client/records/people/user_options_sheet.h"
#include "client/records/people/user_group_windows.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/client_services.h"
#include "model/record_kinds.h"

namespace ax::client {

namespace {

class PeopleDialogs : public CForwardingDocumentDialogs {
public:
    int RunPromoteUserDialog(CDBDoc&, PromoteUserChoice* choice) override {
        if (choice == nullptr) return kIdCancel;
        // The dialog works on *choice itself, so a null choice must be turned away before this
        // line; the caller then gets the answer of a cancelled dialog.
        CPromoteUserDialog dialog(*choice);
        return dialog.DoModal();
    }
};

}  // namespace

void InstallPeopleWindows(WindowInstallation& windows) {
    windows.ListWindow(kRecordKindCustomer, [] { return new CCustomerListWindow(); });
    windows.ListWindow(kRecordKindUser, [] { return new CUserListWindow(); });
    // The lambda captures kind by value: the loop variable is gone by the time a window is
    // created, and a reference to it would dangle.
    for (int32_t kind : {kRecordKindCustomer, kRecordKindUser})
        windows.RecordWindow(kind, [kind](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
            return new CPersonViewWindow(document, kind);
        });
    windows.ListWindow(kRecordKindUserGroup, [] { return new CUserGroupListWindow(); });
    windows.RecordWindow(kRecordKindUserGroup, [](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
        return new CUserGroupViewWindow(document);
    });
    windows.ListWindow(kRecordKindTestConfig, [] { return new CSystemListWindow(); });
    windows.RecordWindow(kRecordKindTestConfig, [](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
        return new CSystemViewWindow(document);
    });
    windows.ListWindow(kRecordKindTask, [] { return new CTaskListWindow(); });
    windows.RecordWindow(kRecordKindTask, [](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
        return new CTaskViewWindow(document);
    });
    windows.Dialogs(std::make_unique<PeopleDialogs>());
    windows.CommandAction(kCmdUserOptions, [](CDBDoc* document) {
        CUserOptionsSheet sheet(document);
        sheet.DoModal();
    });
}

}  // namespace ax::client
