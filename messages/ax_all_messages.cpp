/*
 * Registers the message families by calling each family's own function in turn and joins their
 * results into one. A new family needs its include and its call here, or its messages stay unknown
 * to a program that relies on this call alone.
 */
#include "messages/ax_all_messages.h"

#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_field_name_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/ax_value_list_messages.h"
#include "messages/ax_web_rule_messages.h"
#include "messages/ax_workflow_config_messages.h"

bool RegisterAllMessages() {
    RegisterConnectionMessages();
    bool ok = RegisterLogonMessages();
    // The call stands left of && so that it runs even when ok is already false; with ok first, one
    // failed family would keep the later ones from being registered.
    ok = RegisterSessionMessages() && ok;
    ok = RegisterRecordListMessages() && ok;
    ok = RegisterValueListMessages() && ok;
    ok = RegisterCustomFieldMessages() && ok;
    ok = RegisterFieldNameMessages() && ok;
    ok = RegisterDefectMessages() && ok;
    ok = RegisterAttachmentMessages() && ok;
    ok = RegisterPeopleMessages() && ok;
    ok = RegisterFilterMessages() && ok;
    ok = RegisterReportMessages() && ok;
    ok = RegisterImportExportMessages() && ok;
    ok = RegisterConfigMessages() && ok;
    ok = RegisterWorkflowConfigMessages() && ok;
    ok = RegisterRuleMessages() && ok;
    ok = RegisterWebRuleMessages() && ok;
    return ok;
}
