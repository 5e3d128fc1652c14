/*
 * Answers the main menu's and toolbar's commands on behalf of the open document. Each message
 * enters through OnCmdMsg, which first asks Handles whether the command is known here. It then
 * either fills in the state of a menu item from IsEnabled, or passes the command to Run, which
 * calls an installed action, the document, a dialog or the notice for commands without an action.
 * SetDocument supplies the document that these methods share, and the rights object next to it
 * decides most of the enabling. A new command therefore needs an entry in Handles, a rule in
 * IsEnabled and a way to run.
 */
#include "client/shell/app/command_handler.h"

#include <cstdio>

#include "client/shell/app/login_dialogs.h"
#include "client/shell/app/main_frame.h"
#include "client/shell/app/small_dialogs.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"

using namespace ax::client;

// Shared by all handlers and untouched by SetDocument, so the number last confirmed is offered
// again even after another database is opened. The first dialog starts from 0.
int32_t CAmbrixCommandHandler::lastGoToNumber = 0;

namespace {

// The commands whose update handler also replaces the menu text's term tokens.
bool WithText(int id) {
    // Looked up only after Handles has accepted the command, so an id listed here but not there
    // would never get its text replaced.
    switch (id) {
        case kCmdAdvancedFind: case kCmdAdvancedFindButton: case kCmdFind: case kCmdFindButton:
        case kCmdGoToNumber: case kCmdNewDefect: case kCmdAssignNumbers: case kCmdRenumber:
        case kCmdDefectList: case kCmdDefectListButton: case kCmdTypeNames: case kCmdPriorityNames:
        case kCmdSeverityNames: case kCmdProductNames: case kCmdComponentNames: case kCmdDispositionNames:
        case kCmdReproducibilityNames: case kCmdVersionNames: case kCmdDeleteHistory:
            return true;
        default: return false;
    }
}

// The fields the find command searches.
constexpr int32_t kFindFields[3] = {2, 54, 87};

}  // namespace

CAmbrixCommandHandler::CAmbrixCommandHandler() = default;

// Dropping the document drops the rights with it, which turns off the commands that test nothing
// but a right. Setting a document leaves rights_ as it was; the rights have to be supplied
// separately.
void CAmbrixCommandHandler::SetDocument(CDBDoc* document) {
    document_ = document;
    if (document == nullptr) rights_ = nullptr;
}

// Without a rights object the answer is false, not an error. IsEnabled leans on this where it
// tests a right without looking at the document first.
bool CAmbrixCommandHandler::HasRight(int32_t right) const {
    return rights_ != nullptr && rights_->HasRight(right);
}

// One match is enough, so the order of the numbers has no effect on the result. With no document
// open the answer is false before any right is looked at.
bool CAmbrixCommandHandler::AnyRight(std::initializer_list<int32_t> rights) const {
    if (!DocumentOpen()) return false;
    for (int32_t right : rights)
        if (rights_->HasRight(right)) return true;
    return false;
}

// The gate for OnCmdMsg: an id missing here is declined for both update and execution, whatever
// IsEnabled or Run say about it.
bool CAmbrixCommandHandler::Handles(int id) {
    switch (id) {
        case kCmdSetPassword: case kCmdXmlImport: case kCmdTextImport: case kCmdLoadFennickFiles:
        case kCmdPerformServerImport: case kCmdXmlExport: case kCmdTextExport: case kCmdAdvancedFind:
        case kCmdAdvancedFindButton: case kCmdFind: case kCmdFindButton: case kCmdGoToNumber:
        case kCmdDatabaseOptions: case kCmdLocalOptions: case kCmdUserOptions: case kCmdNewTask:
        case kCmdNewDefect: case kCmdNewCustomer: case kCmdNewUser: case kCmdNewUserGroup:
        case kCmdNewTestConfig: case kCmdNewFilter: case kCmdNewDetailReport: case kCmdNewListReport:
        case kCmdNewDistributionReport: case kCmdNewTrendReport: case kCmdAssignNumbers: case kCmdRenumber:
        case kCmdShowLoggedInUsers: case kCmdRefresh: case kCmdReleaseNotes: case kCmdDefectList:
        case kCmdDefectListButton: case kCmdCustomerList: case kCmdCustomerListButton: case kCmdUserList:
        case kCmdUserListButton: case kCmdUserGroupList: case kCmdUserGroupListButton: case kCmdTestConfigList:
        case kCmdTestConfigListButton: case kCmdFilterList: case kCmdFilterListButton: case kCmdReportList:
        case kCmdReportListButton: case kCmdTaskList: case kCmdTaskListButton: case kCmdTypeNames:
        case kCmdPriorityNames: case kCmdSeverityNames: case kCmdProductNames: case kCmdComponentNames:
        case kCmdDispositionNames: case kCmdReproducibilityNames: case kCmdVersionNames:
        case kCmdFieldRelationships: case kCmdCustomFields: case kCmdRequiredFields: case kCmdRenameFieldLabels:
        case kCmdWorkflowRules: case kCmdAutoAssignRules: case kCmdNotificationRules: case kCmdEmailTemplates:
        case kCmdSccIntegration: case kCmdDeleteHistory: case kCmdCustomizeFennick: case kCmdCustomizePalmFennick:
        case kCmdSendMail: case kCmdProjectInfo: case kCmdCloseAll:
            return true;
        default: return false;
    }
}

// Computes the state for the update pass only; Run does not consult it. An id that Handles accepts
// but that has no case here falls to the default and stays greyed.
bool CAmbrixCommandHandler::IsEnabled(int id) const {
    const bool open = document_ != nullptr;
    switch (id) {
        case kCmdSetPassword: return open && HasRight(110);
        case kCmdXmlImport: return HasRight(106);
        case kCmdTextImport: return HasRight(71);
        case kCmdLoadFennickFiles: return HasRight(1);
        case kCmdPerformServerImport: return HasRight(1);
        case kCmdXmlExport: return HasRight(107);
        case kCmdTextExport: return HasRight(72);
        case kCmdAdvancedFind:
        case kCmdAdvancedFindButton: return AnyRight({2, 1, 3, 4});
        case kCmdFind:
        case kCmdFindButton: {
            // Right 2 alone is not enough, because the search also needs a field the user may see.
            // Without a field security list nothing counts as hidden and the command is on.
            if (!open || !HasRight(2)) return false;
            const CFieldSecurityList* fields = document_->GetFieldSecurity();
            if (fields == nullptr) return true;
            // One visible field keeps the command on: with 2 and 54 hidden but 87 visible the
            // result is true, and only when all three are hidden is it false.
            for (int32_t field : kFindFields)
                if (!fields->IsFieldHidden(field)) return true;
            return false;
        }
        case kCmdGoToNumber: return HasRight(2);
        case kCmdDatabaseOptions: return HasRight(28);
        // The one command here that is on without a document, so whatever runs it has to cope with
        // a null document.
        case kCmdLocalOptions: return true;
        case kCmdUserOptions: return open;
        case kCmdNewTask: return HasRight(42);
        case kCmdNewDefect: return HasRight(1);
        case kCmdNewCustomer: return HasRight(56);
        case kCmdNewUser: return HasRight(5);
        case kCmdNewUserGroup: return HasRight(9);
        case kCmdNewTestConfig: return HasRight(14);
        case kCmdNewFilter: return HasRight(18);
        case kCmdNewDetailReport:
        // These two report kinds need right 22 plus at least one of the listed rights. A user
        // holding 22 and 57 gets them; one holding 22 alone gets only the distribution and trend
        // reports below.
        case kCmdNewListReport: return open && AnyRight({2, 6, 10, 15, 57}) && HasRight(22);
        case kCmdNewDistributionReport:
        case kCmdNewTrendReport: return HasRight(22);
        case kCmdAssignNumbers:
        case kCmdRenumber:
        // Reported as disabled here, and OnCmdMsg declines to run them as well, so this handler
        // never carries them out.
        case kCmdRefresh: return false;
        case kCmdShowLoggedInUsers: return HasRight(30);
        case kCmdReleaseNotes: return HasRight(2) && HasRight(121);
        case kCmdDefectList:
        case kCmdDefectListButton: return AnyRight({2, 1, 3, 4});
        case kCmdCustomerList:
        case kCmdCustomerListButton: return AnyRight({57, 56, 58, 59});
        case kCmdUserList:
        case kCmdUserListButton: return AnyRight({6, 5, 7, 8});
        case kCmdUserGroupList:
        case kCmdUserGroupListButton: return AnyRight({10, 9, 11, 12});
        case kCmdTestConfigList:
        case kCmdTestConfigListButton: return AnyRight({15, 14, 16, 17});
        case kCmdFilterList:
        case kCmdFilterListButton: return AnyRight({83, 19, 18, 84, 20, 85, 21});
        case kCmdReportList:
        case kCmdReportListButton: return AnyRight({88, 23, 22, 89, 24, 90, 25});
        case kCmdTaskList:
        case kCmdTaskListButton: return AnyRight({43, 42, 44, 45});
        case kCmdTypeNames: case kCmdPriorityNames: case kCmdSeverityNames: case kCmdProductNames:
        case kCmdComponentNames: case kCmdDispositionNames: case kCmdReproducibilityNames:
            return HasRight(29);
        case kCmdVersionNames: return HasRight(93);
        case kCmdFieldRelationships: return HasRight(105);
        case kCmdCustomFields: return HasRight(29);
        case kCmdRequiredFields: return HasRight(119);
        case kCmdRenameFieldLabels: return HasRight(118);
        case kCmdWorkflowRules: return open && HasRight(125);
        case kCmdAutoAssignRules: return HasRight(123);
        case kCmdNotificationRules: return HasRight(126);
        case kCmdEmailTemplates: return HasRight(120);
        case kCmdSccIntegration: return open && (HasRight(103) || HasRight(102));
        case kCmdDeleteHistory: return HasRight(108);
        case kCmdCustomizeFennick:
        case kCmdCustomizePalmFennick:
        case kCmdProjectInfo:
        case kCmdCloseAll: return open;
        // No user right is tested, only configuration: at least one of the two mail transports
        // must be set up, and the database option must allow sending. With SMTP configured, MAPI
        // not, and m_sendMail at 0, the command stays off.
        case kCmdSendMail: {
            if (!open) return false;
            const CAXLookup* lookup = document_->GetLookup();
            const CAXDbOptions* options = document_->GetDbOptionsRecord();
            return lookup != nullptr && (lookup->m_mapiConfigured != 0 || lookup->m_smtpConfigured != 0) &&
                   options != nullptr && options->m_sendMail != 0;
        }
        default: return false;
    }
}

// A non-null ui means a question about state and nothing is executed; a null ui means the command
// is to be run. False tells the caller that the command was not taken here.
bool CAmbrixCommandHandler::OnCmdMsg(int id, CCmdUI* ui) {
    if (!Handles(id)) return false;
    if (ui != nullptr) {
        ui->Enable(IsEnabled(id));
        // The new text is made from the menu template rather than from the text on show, so the
        // tokens are still there to replace at each update and a changed term appears the next
        // time.
        if (WithText(id) && !ui->GetMenuTemplate().isEmpty()) {
            CAXString text(ToAnsi(ui->GetMenuTemplate()).c_str());
            SubstituteOpenTermTokens(text);
            ui->SetText(FromAnsi(text.GetCString()));
        }
        return true;
    }
    // Refresh and the numbering commands belong to the windows.
    if (id == kCmdRefresh || id == kCmdAssignNumbers || id == kCmdRenumber) return false;
    Run(id);
    return true;
}

// Shows the notice under the command's own menu name. If the main frame is not a CMainFrame, the
// name is simply empty.
void CAmbrixCommandHandler::NotInThisBuild(int id) {
    auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame());
    std::string text = frame != nullptr ? ToAnsi(frame->CommandText(id)) : std::string();
    // The item's name without the dots that promise a dialog.
    while (!text.empty() && text.back() == '.') text.pop_back();
    // Tokens are replaced after the dots have gone, so a dot that belongs to a substituted term is
    // kept.
    CAXString name(text.c_str());
    SubstituteOpenTermTokens(name);
    ShowNotPartOfThisBuild(name.GetCString());
}

void CAmbrixCommandHandler::Run(int id) {
    // An installed action takes precedence over the cases below, so a subsystem can replace
    // built-in behaviour. It receives the document pointer as it stands, which may be null.
    if (const GlobalCommandAction* installed = FindGlobalCommandAction(id)) {
        (*installed)(document_);
        return;
    }
    // Most cases below use doc without a test and so require an open document.
    CDBDoc* doc = document_;
    switch (id) {
        case kCmdSetPassword: {
            CSetPasswordDialog dialog(doc);
            dialog.DoModal();
            return;
        }
        case kCmdLoadFennickFiles: doc->LoadFennickFiles(); return;
        case kCmdPerformServerImport: doc->PerformServerImport(); return;
        case kCmdAdvancedFind:
        case kCmdAdvancedFindButton: doc->OpenAdvancedFind(); return;
        case kCmdFind:
        case kCmdFindButton: doc->FindDefects(); return;
        case kCmdGoToNumber: GoToNumber(); return;
        case kCmdNewTask: doc->CreateNew(kRecordKindTask, 0); return;
        case kCmdNewDefect: doc->CreateNew(kRecordKindDefect, 0); return;
        case kCmdNewCustomer: doc->CreateNew(kRecordKindCustomer, 0); return;
        case kCmdNewUser: doc->CreateNew(kRecordKindUser, 0); return;
        case kCmdNewUserGroup: doc->CreateNew(kRecordKindUserGroup, 0); return;
        case kCmdNewTestConfig: doc->CreateNew(kRecordKindTestConfig, 0); return;
        case kCmdNewFilter: doc->CreateNew(kRecordKindDefectFilter, 0); return;
        // The second argument tells the report kinds apart and does not follow the menu order:
        // detail 1, list 3, distribution 2, trend 4. Other record kinds pass 0.
        case kCmdNewDetailReport: doc->CreateNew(kRecordKindReport, 1); return;
        case kCmdNewListReport: doc->CreateNew(kRecordKindReport, 3); return;
        case kCmdNewDistributionReport: doc->CreateNew(kRecordKindReport, 2); return;
        case kCmdNewTrendReport: doc->CreateNew(kRecordKindReport, 4); return;
        case kCmdDefectList:
        case kCmdDefectListButton: doc->ShowDefectList(); return;
        case kCmdCustomerList:
        case kCmdCustomerListButton: doc->ShowCustomerList(); return;
        case kCmdUserList:
        case kCmdUserListButton: doc->ShowUserList(); return;
        case kCmdUserGroupList:
        case kCmdUserGroupListButton: doc->ShowUserGroupList(); return;
        case kCmdTestConfigList:
        case kCmdTestConfigListButton: doc->ShowTestConfigList(); return;
        case kCmdFilterList:
        case kCmdFilterListButton: doc->ShowFilterList(); return;
        case kCmdReportList:
        case kCmdReportListButton: doc->ShowReportList(); return;
        case kCmdTaskList:
        case kCmdTaskListButton: doc->ShowTaskList(); return;
        case kCmdCustomFields: doc->ConfigureCustomFields(); return;
        case kCmdWorkflowRules: doc->ConfigureWorkflow(); return;
        case kCmdAutoAssignRules: doc->ConfigureAutoAssignRules(); return;
        case kCmdNotificationRules: doc->ConfigureNotificationRules(); return;
        case kCmdSendMail: SendMail(); return;
        case kCmdProjectInfo: {
            CProjectInfoDialog dialog(doc);
            dialog.DoModal();
            return;
        }
        case kCmdCloseAll:
            // A document may have no window manager, in which case there is nothing to close.
            if (doc != nullptr && doc->GetWindowManager() != nullptr) doc->GetWindowManager()->CloseAllWindows();
            return;
        case kCmdTextExport:
            // Unlike the XML export below, the text export from the main menu is fixed to the
            // defect kind.
            DocumentDialogs().RunTextExportDialog(*doc, nullptr, kRecordKindDefect);
            return;
        case kCmdXmlExport:
            // From the main menu the dialog has no kind of its own.
            DocumentDialogs().RunXmlExportDialog(*doc, nullptr, 0);
            return;
        // Reached by commands that are handled and may be enabled, but have neither an installed
        // action nor a case above, such as the local options.
        default: NotInThisBuild(id); return;
    }
}

void CAmbrixCommandHandler::GoToNumber() {
    if (document_ == nullptr) return;
    int32_t number = lastGoToNumber;
    if (DocumentDialogs().RunGoToNumberDialog(*document_, &number) != kIdOk) return;
    // Stored only after OK, so cancelling keeps the earlier number. It is stored before the range
    // check, so a confirmed 0 is offered again next time although it only sounds the asterisk.
    lastGoToNumber = number;
    if (number > 0) {
        const CUserDisplaySettings* settings = document_->GetUserDisplaySettings();
        // The mode follows the user's double-click setting: 1 when doubleClickEdits is set, 2 when
        // it is not or when there are no display settings.
        document_->GoToDefectNumber(number, settings != nullptr && settings->doubleClickEdits != 0 ? 1 : 2);
    } else {
        ClientServices().sounds->PlayAsterisk();
    }
}

// The dialog fills the ids, subject and body, and the document does the sending. Anything but OK
// ends here with nothing sent.
void CAmbrixCommandHandler::SendMail() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    std::string subject, body;
    if (DocumentDialogs().RunSendMailDialog(*document_, &ids, &subject, &body) != kIdOk) return;
    document_->SendEmail(ids, subject.c_str(), body.c_str());
}
