/*
 * Connects the configuration dialogs to the client: one object answers the document's requests for
 * the workflow and custom fields dialogs, and a set of command handlers opens the rest. The custom
 * fields path carries the most logic, since it passes the caller's list, the edit lock and the
 * save callback to the dialog and converts pop-up value replacements before the server sees them.
 * The eight value-list commands share one handler, told apart by a list code.
 */
#include "client/config/config_windows.h"

#include <memory>
#include <utility>

#include "client/config/custom_field_dialogs.h"
#include "client/config/db_options_sheet.h"
#include "client/config/defect_history_dialog.h"
#include "client/config/email_template_dialogs.h"
#include "client/config/field_label_dialogs.h"
#include "client/config/local_options_sheet.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/relationship_dialogs.h"
#include "client/config/reporter_dialogs.h"
#include "client/config/required_fields_dialog.h"
#include "client/config/rule_set_dialog.h"
#include "client/config/value_list_dialogs.h"
#include "client/config/workflow_dialogs.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/client_services.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"

namespace ax::client {

namespace {

// Overrides two of the document's dialogs. Each call builds its dialog on the stack and runs it
// modally, so the dialog can hold references to the arguments until the call returns.
class ConfigDialogs : public CForwardingDocumentDialogs {
public:
    int RunWorkflowDialog(CDBDoc& document, int mode, CDefectWorkflowEditObj* edit, const SaveOnOk& save) override {
        CConfigWorkflowDlg dialog;
        dialog.Init(mode, edit, &document);
        dialog.SetSaveOnOk(save);
        return dialog.DoModal();
    }
    // The dialog edits the caller's list in place. A null count is passed on as -1, which hides
    // the display location choices; on OK a given count receives the chosen number.
    int RunCustomFieldsDialog(CDBDoc& document, int32_t kind, CAXFieldDefinitionListEditObj* list,
                              bool canRestructure, bool windowsOpen, int32_t limit, int32_t* count,
                              const SaveCustomFieldsOnOk& save) override {
        CCustomFieldsDialog dialog;
        dialog.Init(kind, 0, &document, list, 1, canRestructure, windowsOpen, limit,
                    count != nullptr ? *count : -1);
        // The callback fetches the list again for the lock holder that comes with it. The fetched
        // list is dropped on return, so the edits in the caller's list stay; the result only tells
        // whether a list came.
        EditLockAcrossResumption lock(document, "the custom fields",
                                      [&document, kind](std::unique_ptr<CRecordLock>* holder) {
                                          int16_t fields = 0;
                                          bool alone = false;
                                          CRecordLock* raw = nullptr;
                                          std::unique_ptr<CAXFieldDefinitionListEditObj> fresh(
                                              document.GetCustomFieldEditList(kind, &fields, &alone, &raw));
                                          holder->reset(raw);
                                          return fresh != nullptr;
                                      });
        dialog.SetEditLock(&lock);
        if (save) {
            // Capturing by reference works because the callback runs only while DoModal is on this
            // stack frame.
            dialog.SetSaveOnOk([&dialog, &save, list] {
                // The server names the replacement of a deleted pop-up value by
                // record id; the dialog keeps its own form, for a refused save
                // leaves it open.
                CAXFieldDefinitionListEditObj sent;
                if (!ReadWireBytes(sent, WireBytes(*list))) return false;
                // Definitions count from 1, so a list of three is read at 1, 2 and 3.
                for (int32_t i = 1; i <= sent.GetCount(); ++i) {
                    const CAXFieldDefinition* definition = sent.GetDefinition(i);
                    if (CFieldItemNameEditObjList* values =
                            definition != nullptr ? definition->GetEditValueList() : nullptr)
                        ReplacementsToRecordIds(*values);
                }
                return save(&sent, dialog.DisplayCount());
            });
        }
        const int result = dialog.DoModal();
        // Cancel, an unchanged list and a missing list all end here, leaving the count as the
        // caller passed it.
        if (result != kIdOk) return result;
        if (count != nullptr) *count = dialog.DisplayCount();
        // The server names the replacement of a deleted pop-up value by record id.
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const CAXFieldDefinition* definition = list->GetDefinition(i);
            if (CFieldItemNameEditObjList* values = definition != nullptr ? definition->GetEditValueList() : nullptr)
                ReplacementsToRecordIds(*values);
        }
        return result;
    }
};

// Pairs each value-list command with the code of the list it sets up; a further list needs only a
// row here.
constexpr std::pair<int, int32_t> kListCommands[] = {
    {kCmdTypeNames, AXFourCC("type")},       {kCmdPriorityNames, AXFourCC("prio")},
    {kCmdSeverityNames, AXFourCC("sevr")},   {kCmdProductNames, AXFourCC("prod")},
    {kCmdComponentNames, AXFourCC("comp")},  {kCmdDispositionNames, AXFourCC("usta")},
    {kCmdReproducibilityNames, AXFourCC("rpro")}, {kCmdVersionNames, AXFourCC("vrsn")},
};

}  // namespace

void InstallConfigWindows(WindowInstallation& windows) {
    windows.Dialogs(std::make_unique<ConfigDialogs>());
    InstallRuleDialogs(windows);
    for (const auto& [command, listCode] : kListCommands) {
        // The code is captured by value, since the handler runs long after the loop variable is
        // gone.
        windows.CommandAction(command, [listCode](CDBDoc* document) { RunValueListSetup(document, listCode); });
    }
    windows.CommandAction(kCmdFieldRelationships, RunFieldRelationships);
    windows.CommandAction(kCmdRequiredFields, RunRequiredFields);
    windows.CommandAction(kCmdRenameFieldLabels, RunRenameFieldLabels);
    windows.CommandAction(kCmdCustomizeFennick, RunCustomizeFennick);
    windows.CommandAction(kCmdCustomizePalmFennick, RunCustomizePalmFennick);
    windows.CommandAction(kCmdDatabaseOptions, RunDatabaseOptions);
    windows.CommandAction(kCmdLocalOptions, RunLocalOptions);
    windows.CommandAction(kCmdEmailTemplates, RunEmailTemplates);
    windows.CommandAction(kCmdDeleteHistory, RunDeleteDefectHistory);
}

}  // namespace ax::client
